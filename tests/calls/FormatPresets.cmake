dt_add_test(FormatPresetsTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/FormatPresetsTest.cpp LIBS dt_logic LABELS logic)
