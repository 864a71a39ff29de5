dt_add_test(ExecExternTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/ExecExternTest.cpp LIBS dt_logic LABELS logic)
