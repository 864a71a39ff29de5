# Report filters and formats are plain logic; the queries need the database.
target_sources(dt_logic PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Formats.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Filters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReportSetup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReportPreset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CallsWindowState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Traffic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReportPeriod.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReportRequest.cpp)
if(NOT DIALTROVE_LOGIC_ONLY)
  target_sources(dt_db PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/CallsReport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ReportLayout.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SettingsLayoutStore.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TrafficReport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SimpleMode.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StartFigures.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ReportExport.cpp)
  # The Excel export (Debian's libxlsxwriter-dev).
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
  target_link_libraries(dt_db PRIVATE PkgConfig::XLSXWRITER)
endif()
if(NOT DIALTROVE_LOGIC_ONLY)
  find_package(Qt6 REQUIRED COMPONENTS PrintSupport Charts)
  target_sources(dt_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ui/CallsReportWindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/CallsReportModes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/FrameSimpleModeCalls.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/LUDEdit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/ReportGrid.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/ReportPrintPreview.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/ReportTexts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/ScheduledReportsWindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/ReportWorker.cpp)
  target_link_libraries(dt_ui PUBLIC Qt6::PrintSupport dt_charts dt_reportfiles)
  # The report's charts, a part of the windows layer of their own: the tool
  # draws them offscreen without linking every window.
  add_library(dt_charts STATIC ${CMAKE_CURRENT_LIST_DIR}/ui/ReportChart.cpp)
  target_link_libraries(dt_charts PUBLIC dt_db Qt6::Widgets Qt6::Charts)
  target_include_directories(dt_charts PUBLIC ${PROJECT_SOURCE_DIR})
  dt_warnings(dt_charts)
  set_target_properties(dt_ui PROPERTIES AUTOMOC ON)
  # Report files without widgets: the printed pages and their PDF (Qt GUI
  # only), the report a schedule or the tool asks for, the schedules and their
  # runner. The program runs schedules whether it has windows or not, so the
  # services layer links it.
  find_package(Qt6 REQUIRED COMPONENTS Gui)
  add_library(dt_reportfiles STATIC
    ${CMAKE_CURRENT_LIST_DIR}/ui/ReportPrintLayout.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ReportFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Schedules.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScheduleRunner.cpp)
  target_link_libraries(dt_reportfiles PUBLIC dt_db Qt6::Gui)
  target_include_directories(dt_reportfiles PUBLIC ${PROJECT_SOURCE_DIR})
  dt_warnings(dt_reportfiles)
  target_link_libraries(dt_services PUBLIC dt_reportfiles)
  target_sources(dt_services PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ScheduleMail.cpp)
endif()
# The report presets shipped with the program, in the installation's reports folder.
file(GLOB dt_shipped_presets ${CMAKE_CURRENT_LIST_DIR}/presets/*.rpc)
if(NOT DIALTROVE_LOGIC_ONLY)
  install(FILES ${dt_shipped_presets} DESTINATION reports)
endif()
