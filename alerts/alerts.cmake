# Alert rules: the rules text and matching (logic), the worker over committed
# calls (services), the Alerts window (windows).
target_sources(dt_logic PRIVATE ${CMAKE_CURRENT_LIST_DIR}/AlertRules.cpp)
if(TARGET dt_services)
  target_sources(dt_services PRIVATE ${CMAKE_CURRENT_LIST_DIR}/AlertWorker.cpp ${CMAKE_CURRENT_LIST_DIR}/AlertStore.cpp)
endif()
if(TARGET dt_ui)
  set_target_properties(dt_ui PROPERTIES AUTOMOC ON)
  target_sources(dt_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ui/AlertsWindow.cpp ${CMAKE_CURRENT_LIST_DIR}/ui/AlertsWindow.h)
endif()
