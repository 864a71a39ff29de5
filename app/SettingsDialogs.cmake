# The settings dialogs: the checks and conversions (services layer, usable
# without a display) and the two dialogs with their pages (windows).
if(TARGET dt_services)
  target_sources(dt_services PRIVATE ${CMAKE_CURRENT_LIST_DIR}/SettingsPages.cpp)
endif()
if(TARGET dt_ui)
  set_property(TARGET dt_ui PROPERTY AUTOMOC ON)
  target_sources(dt_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ui/SettingsWidgets.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/SettingsWidgets.h
    ${CMAKE_CURRENT_LIST_DIR}/ui/SettingsDialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/SettingsDialog.h
    ${CMAKE_CURRENT_LIST_DIR}/ui/AdvancedSettingsDialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/AdvancedSettingsDialog.h)
endif()
