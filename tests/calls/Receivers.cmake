dt_add_test(ReceiversTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReceiversTest.cpp LIBS dt_services Qt6::Test)
