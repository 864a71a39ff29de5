dt_add_test(DataSetEditorTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/DataSetEditorTest.cpp
  LIBS dt_db LABELS db)
dt_add_test(DirectoryCsvTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/DirectoryCsvTest.cpp
  LIBS dt_db LABELS db)
dt_add_test(DirectoryWindowsTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/DirectoryWindowsTest.cpp
  LIBS dt_ui Qt6::Test LABELS db ui)
