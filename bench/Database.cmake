dt_add_bench(DatabaseBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/DatabaseBench.cpp LIBS dt_db)
