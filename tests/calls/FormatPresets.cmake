dt_add_test(FormatPresetsTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/FormatPresetsTest.cpp LIBS dt_logic LABELS logic)
dt_add_test(FormatPresetsDbTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/FormatPresetsDbTest.cpp LIBS dt_db LABELS db)
dt_add_test(FormatMatchTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/FormatMatchTest.cpp LIBS dt_logic LABELS logic)
