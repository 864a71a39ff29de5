dt_add_test(LogTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/LogTest.cpp LIBS dt_logic LABELS logic tsan)
dt_add_test(OperatorMessagesTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/OperatorMessagesTest.cpp
  LIBS dt_logic LABELS logic tsan)
