# Report filters and formats are plain logic; the queries need the database.
target_sources(dt_logic PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Formats.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Filters.cpp)
if(NOT DIALTROVE_LOGIC_ONLY)
  target_sources(dt_db PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/CallsReport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ReportLayout.cpp)
endif()
