dt_add_test(AccessLevelTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/AccessLevelTest.cpp
  LIBS dt_logic LABELS logic)
