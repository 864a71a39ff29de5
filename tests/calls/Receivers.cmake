dt_add_test(ReceiversTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReceiversTest.cpp LIBS dt_services Qt6::Test)
dt_add_test(ReceiverFlowTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReceiverFlowTest.cpp LIBS dt_services Qt6::Test)
dt_add_test(AllowedHostsTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/AllowedHostsTest.cpp LIBS dt_logic LABELS logic)
