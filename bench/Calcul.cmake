dt_add_bench(CalculBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/CalculBench.cpp LIBS dt_logic)
