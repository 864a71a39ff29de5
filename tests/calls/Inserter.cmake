dt_add_test(InserterTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/InserterTest.cpp LIBS dt_services LABELS db)
