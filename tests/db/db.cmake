dt_add_test(DatabaseTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/DatabaseTest.cpp LIBS dt_db LABELS db)
dt_add_test(SchemaTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/SchemaTest.cpp LIBS dt_db LABELS db)
dt_add_test(IsqlTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/IsqlTest.cpp LIBS dt_db LABELS db)
if(TARGET IsqlTest)
  target_compile_definitions(IsqlTest PRIVATE DT_SCHEMA_DIR="${DT_SCHEMA_DIR}"
    DT_SCHEMA_PATCH_DIR="${DT_SCHEMA_PATCH_DIR}")
endif()
# isql-fb -x opens the server's security database.
include(${CMAKE_CURRENT_LIST_DIR}/FirebirdServerLock.cmake)
dt_firebird_server_lock(IsqlTest EMBEDDED)
