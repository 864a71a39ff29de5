dt_add_test(DataSetEditorTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/DataSetEditorTest.cpp
  LIBS dt_db LABELS db)
dt_add_test(DirectoryCsvTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/DirectoryCsvTest.cpp
  LIBS dt_db LABELS db)
dt_add_test(DirectoryWindowsTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/DirectoryWindowsTest.cpp
  LIBS dt_ui Qt6::Test LABELS db ui)
if(TARGET DirectoryWindowsTest)
  # The Bulgarian interface: the translations built beside the tests.
  target_compile_definitions(DirectoryWindowsTest PRIVATE DT_BUILD_DIR="${CMAKE_BINARY_DIR}")
  if(TARGET dt_translations)
    add_dependencies(DirectoryWindowsTest dt_translations)
  endif()
endif()
dt_add_test(DirectoryCsvReaderTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/DirectoryCsvReaderTest.cpp
  LIBS dt_logic LABELS logic)
