dt_add_bench(InserterBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/InserterBench.cpp LIBS dt_services)
