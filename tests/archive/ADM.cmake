dt_add_test(ADMTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/ADMTest.cpp LIBS dt_services LABELS db)
