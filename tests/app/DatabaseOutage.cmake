dt_add_test(DatabaseOutageTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/DatabaseOutageTest.cpp
  LIBS dt_services LABELS e2e)
if(TARGET DatabaseOutageTest)
  target_compile_definitions(DatabaseOutageTest PRIVATE DT_BUILD_DIR="${CMAKE_BINARY_DIR}"
    DT_CMAKE_COMMAND="${CMAKE_COMMAND}")
  add_dependencies(DatabaseOutageTest dialtrove dialtrove-tool schemlift delaunch schemlift_new_database)
endif()
include(${PROJECT_SOURCE_DIR}/tests/db/FirebirdServerLock.cmake)
dt_firebird_server_lock(DatabaseOutageTest EMBEDDED)
