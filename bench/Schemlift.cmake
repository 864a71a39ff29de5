dt_add_bench(SchemliftBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/SchemliftBench.cpp LIBS dt_logic)
