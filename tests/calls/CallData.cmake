dt_add_test(CallDataTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/CallDataTest.cpp LIBS dt_logic LABELS logic)
