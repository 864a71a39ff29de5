# The calls report's archiver mode on a real database, with screenshots in both languages.
dt_add_test(ArchiverPanelTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/ArchiverPanelTest.cpp
  LIBS dt_ui Qt6::Test LABELS db gui)
if(TARGET ArchiverPanelTest)
  target_compile_definitions(ArchiverPanelTest PRIVATE DT_BUILD_DIR="${CMAKE_BINARY_DIR}")
  add_dependencies(ArchiverPanelTest dt_translations)
endif()
