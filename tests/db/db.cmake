dt_add_test(DatabaseTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/DatabaseTest.cpp LIBS dt_db LABELS db)
