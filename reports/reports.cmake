# Report filters and formats are plain logic; the queries need the database.
target_sources(dt_logic PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Formats.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Filters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReportSetup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReportPreset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CallsWindowState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReportRequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Traffic.cpp)
if(NOT DIALTROVE_LOGIC_ONLY)
  target_sources(dt_db PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/CallsReport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ReportLayout.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SettingsLayoutStore.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TrafficReport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SimpleMode.cpp)
endif()
if(NOT DIALTROVE_LOGIC_ONLY)
  find_package(Qt6 REQUIRED COMPONENTS PrintSupport Charts)
  target_sources(dt_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ui/CallsReportWindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/CallsReportModes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/FrameSimpleModeCalls.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/LUDEdit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/ReportGrid.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/ReportPrintLayout.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/ReportTexts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/ReportWorker.cpp)
  target_link_libraries(dt_ui PUBLIC Qt6::PrintSupport dt_charts)
  # The report's charts, a part of the windows layer of their own: the tool
  # draws them offscreen without linking every window.
  add_library(dt_charts STATIC ${CMAKE_CURRENT_LIST_DIR}/ui/ReportChart.cpp)
  target_link_libraries(dt_charts PUBLIC dt_db Qt6::Widgets Qt6::Charts)
  target_include_directories(dt_charts PUBLIC ${PROJECT_SOURCE_DIR})
  dt_warnings(dt_charts)
  set_target_properties(dt_ui PROPERTIES AUTOMOC ON)
endif()
# The report presets shipped with the program, in the installation's reports folder.
file(GLOB dt_shipped_presets ${CMAKE_CURRENT_LIST_DIR}/presets/*.rpc)
if(NOT DIALTROVE_LOGIC_ONLY)
  install(FILES ${dt_shipped_presets} DESTINATION reports)
endif()
