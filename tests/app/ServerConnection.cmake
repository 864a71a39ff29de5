dt_add_test(ServerConnectionTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/ServerConnectionTest.cpp
  LIBS dt_services LABELS db)
# The tests start and stop the system's Firebird server: one at a time.
if(TARGET ServerConnectionTest)
  set(dt_server_lock_file ${CMAKE_CURRENT_BINARY_DIR}/ServerConnectionTest_lock.cmake)
  file(WRITE ${dt_server_lock_file}
    "if(ServerConnectionTest_TESTS)\n  set_tests_properties(\${ServerConnectionTest_TESTS} PROPERTIES RESOURCE_LOCK firebird_server)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${dt_server_lock_file})
endif()
