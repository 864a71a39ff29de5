dt_add_test(MainWindowTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui/MainWindowTest.cpp
  LIBS dt_ui Qt6::Test LABELS gui)
if(TARGET MainWindowTest)
  target_compile_definitions(MainWindowTest PRIVATE DT_BUILD_DIR="${CMAKE_BINARY_DIR}")
  add_dependencies(MainWindowTest dt_translations)
endif()
# The window's message sink under several worker threads (also under ThreadSanitizer).
dt_add_test(MainWindowThreadTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui/MainWindowThreadTest.cpp
  LIBS dt_ui Qt6::Test LABELS gui tsan)
