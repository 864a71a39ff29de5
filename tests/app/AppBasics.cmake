dt_add_test(AppBasicsTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/AppBasicsTest.cpp LIBS dt_logic LABELS logic)
