dt_add_test(IniFileTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/IniFileTest.cpp LIBS dt_db LABELS db)
