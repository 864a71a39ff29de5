dt_add_test(ReceiverTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReceiverTest.cpp LIBS dt_logic LABELS logic)
