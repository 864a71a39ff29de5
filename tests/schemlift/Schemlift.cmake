dt_add_test(SchemliftTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/SchemliftTest.cpp LIBS dt_db LABELS schemlift)
if(TARGET SchemliftTest AND TARGET schemlift)
  add_dependencies(SchemliftTest schemlift)
  target_compile_definitions(SchemliftTest PRIVATE SCHEMLIFT_PROGRAM="$<TARGET_FILE:schemlift>")
endif()
if(TARGET SchemliftTest AND TARGET schemlift_new_database)
  add_dependencies(SchemliftTest schemlift_new_database)
  target_compile_definitions(SchemliftTest PRIVATE DT_NEW_DATABASE_DIR="${dt_new_database}"
    DT_SCHEMA_DIR="${DT_SCHEMA_DIR}")
endif()
# schemlift and the test run isql-fb -x, which opens the server's security database.
include(${PROJECT_SOURCE_DIR}/tests/db/FirebirdServerLock.cmake)
dt_firebird_server_lock(SchemliftTest EMBEDDED)
