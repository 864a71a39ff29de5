dt_add_test(ServerConnectionTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/ServerConnectionTest.cpp
  LIBS dt_services LABELS db)
if(TARGET ServerConnectionTest)
  target_compile_definitions(ServerConnectionTest PRIVATE DT_TOOL="$<TARGET_FILE:dialtrove-tool>")
  add_dependencies(ServerConnectionTest dialtrove-tool)
endif()
# The tests start and stop the system's Firebird server: one at a time, and
# never beside a test whose embedded engine opens the server's security database.
include(${PROJECT_SOURCE_DIR}/tests/db/FirebirdServerLock.cmake)
dt_firebird_server_lock(ServerConnectionTest SERVER)
