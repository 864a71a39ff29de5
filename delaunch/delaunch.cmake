# delaunch: waits, then opens a program or document. Its own small program.
if(NOT DIALTROVE_LOGIC_ONLY)
  add_executable(delaunch ${CMAKE_CURRENT_LIST_DIR}/Delaunch.cpp)
  target_link_libraries(delaunch PRIVATE dt_logic Qt6::Widgets)
  dt_warnings(delaunch)
  install(TARGETS delaunch RUNTIME DESTINATION .)
endif()
