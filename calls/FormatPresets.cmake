target_sources(dt_logic PRIVATE ${CMAKE_CURRENT_LIST_DIR}/FormatPresets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FormatMatch.cpp)
