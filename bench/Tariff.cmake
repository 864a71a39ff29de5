dt_add_bench(TariffBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/TariffBench.cpp LIBS dt_logic)
