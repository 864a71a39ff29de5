dt_add_test(ReceiverToProcessorTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReceiverToProcessorTest.cpp
  LIBS dt_services Qt6::Test)
