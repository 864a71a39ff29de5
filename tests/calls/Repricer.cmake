dt_add_test(RepricerTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/RepricerTest.cpp LIBS dt_services LABELS db)
