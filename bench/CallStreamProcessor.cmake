dt_add_bench(CallStreamProcessorBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/CallStreamProcessorBench.cpp
  LIBS dt_logic)
