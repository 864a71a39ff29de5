dt_add_bench(CallStringBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/CallStringBench.cpp LIBS dt_logic)
