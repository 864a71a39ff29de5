dt_add_test(DateTimeTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/DateTimeTest.cpp LIBS dt_logic LABELS logic)
