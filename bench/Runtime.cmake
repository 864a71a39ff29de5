dt_add_bench(RuntimeBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/RuntimeBench.cpp LIBS dt_logic)
