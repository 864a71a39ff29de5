dt_add_test(CallRowTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/CallRowTest.cpp LIBS dt_db LABELS db)
