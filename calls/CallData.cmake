target_sources(dt_logic PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CallData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CallRecordText.cpp)
