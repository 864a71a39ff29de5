dt_add_bench(ReportBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReportBench.cpp LIBS dt_db)
