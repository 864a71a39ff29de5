dt_add_test(CallStringTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/CallStringTest.cpp LIBS dt_logic LABELS logic)
