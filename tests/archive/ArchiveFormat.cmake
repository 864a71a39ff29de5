dt_add_test(ArchiveFormatTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/ArchiveFormatTest.cpp
  LIBS dt_logic LABELS logic tsan)
