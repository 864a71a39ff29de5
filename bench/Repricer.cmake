dt_add_bench(RepricerBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/RepricerBench.cpp LIBS dt_db)
