dt_add_test(CalculTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/CalculTest.cpp LIBS dt_logic LABELS logic)
