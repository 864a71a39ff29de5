dt_add_test(CallStreamProcessorTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/CallStreamProcessorTest.cpp
  LIBS dt_logic LABELS logic tsan)
