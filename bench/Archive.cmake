dt_add_bench(ArchiveBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ArchiveBench.cpp LIBS dt_services)
dt_add_bench(ArchiveHostileBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ArchiveHostileBench.cpp LIBS dt_services)
