# Starting the local database server and registering the program's account.
if(TARGET dt_services)
  target_sources(dt_services PRIVATE ${CMAKE_CURRENT_LIST_DIR}/DatabaseServerControl.cpp)
endif()
