dt_add_bench(FormatMatchBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/FormatMatchBench.cpp LIBS dt_logic)
