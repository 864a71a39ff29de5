# dialtrove, the main program: the window program with a display, the
# headless service without one.
if(TARGET dt_services)
  target_sources(dt_services PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Application.cpp)
  add_executable(dialtrove ${CMAKE_CURRENT_LIST_DIR}/Main.cpp)
  target_link_libraries(dialtrove PRIVATE dt_ui)
  dt_warnings(dialtrove)
  install(TARGETS dialtrove RUNTIME DESTINATION .)
  install(DIRECTORY DESTINATION logs)
  install(DIRECTORY DESTINATION dump)
  install(DIRECTORY DESTINATION archives)
  install(DIRECTORY DESTINATION reports)
endif()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/dialtrove.service DESTINATION .)
