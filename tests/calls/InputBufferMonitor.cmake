dt_add_test(InputBufferMonitorTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/InputBufferMonitorTest.cpp
  LIBS dt_logic LABELS logic)
dt_add_test(StreamBufferTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/StreamBufferTest.cpp
  LIBS dt_logic LABELS logic)
