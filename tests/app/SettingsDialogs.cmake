dt_add_test(SettingsPagesTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/SettingsPagesTest.cpp LIBS dt_services)
dt_add_test(SettingsDialogsTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/SettingsDialogsTest.cpp
  LIBS dt_ui Qt6::Test LABELS db ui)
