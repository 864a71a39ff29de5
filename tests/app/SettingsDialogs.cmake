dt_add_test(SettingsPagesTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/SettingsPagesTest.cpp LIBS dt_services)
dt_add_test(SettingsDialogsTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/SettingsDialogsTest.cpp
  LIBS dt_ui Qt6::Test LABELS db ui)
if(TARGET SettingsDialogsTest)
  target_compile_definitions(SettingsDialogsTest PRIVATE DT_BUILD_DIR="${CMAKE_BINARY_DIR}")
  add_dependencies(SettingsDialogsTest dt_translations)
endif()
