dt_add_test(MainWindowTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui/MainWindowTest.cpp
  LIBS dt_ui Qt6::Test LABELS gui)
if(TARGET MainWindowTest)
  target_compile_definitions(MainWindowTest PRIVATE DT_BUILD_DIR="${CMAKE_BINARY_DIR}")
  add_dependencies(MainWindowTest dt_translations)
endif()
# The window's message sink under several worker threads (also under ThreadSanitizer).
dt_add_test(MainWindowThreadTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui/MainWindowThreadTest.cpp
  LIBS dt_ui Qt6::Test LABELS gui tsan)
# The modules' windows opened from the main window, on a real database.
dt_add_test(ModuleWindowsTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui/ModuleWindowsTest.cpp
  LIBS dt_ui Qt6::Test LABELS db gui)
if(TARGET ModuleWindowsTest)
  target_compile_definitions(ModuleWindowsTest PRIVATE DT_BUILD_DIR="${CMAKE_BINARY_DIR}")
  add_dependencies(ModuleWindowsTest dt_translations)
endif()
# The setup assistant over the installed program's own start-up and a TCP PBX on loopback.
dt_add_test(SetupAssistantTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui/SetupAssistantTest.cpp
  LIBS dt_ui Qt6::Test LABELS db gui e2e)
if(TARGET SetupAssistantTest)
  target_compile_definitions(SetupAssistantTest PRIVATE DT_BUILD_DIR="${CMAKE_BINARY_DIR}"
    DT_CMAKE_COMMAND="${CMAKE_COMMAND}")
  add_dependencies(SetupAssistantTest dialtrove dialtrove-tool schemlift delaunch schemlift_new_database dt_translations)
endif()
include(${PROJECT_SOURCE_DIR}/tests/db/FirebirdServerLock.cmake)
dt_firebird_server_lock(SetupAssistantTest EMBEDDED)
# The start page's figures against a real database.
dt_add_test(StartPageTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui/StartPageTest.cpp
  LIBS dt_ui Qt6::Test LABELS db gui)
if(TARGET StartPageTest)
  target_compile_definitions(StartPageTest PRIVATE DT_BUILD_DIR="${CMAKE_BINARY_DIR}")
  add_dependencies(StartPageTest dt_translations)
endif()
