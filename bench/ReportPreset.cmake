dt_add_bench(ReportPresetBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReportPresetBench.cpp LIBS dt_db)
