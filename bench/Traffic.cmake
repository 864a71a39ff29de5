dt_add_bench(TrafficBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/TrafficBench.cpp LIBS dt_logic)
