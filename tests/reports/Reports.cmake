dt_add_test(ReportFiltersTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/FiltersTest.cpp LIBS dt_logic LABELS logic)
dt_add_test(CallsReportTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/CallsReportTest.cpp LIBS dt_db LABELS db)
