dt_add_test(PBXDateTimeTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/PBXDateTimeTest.cpp LIBS dt_logic LABELS logic)
