dt_add_test(BUDMTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/BUDMTest.cpp LIBS dt_services Qt6::Test LABELS db)
