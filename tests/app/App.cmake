dt_add_test(LogTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/LogTest.cpp LIBS dt_logic LABELS logic tsan)
