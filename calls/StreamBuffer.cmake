target_sources(dt_logic PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/StreamBuffer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DayFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InputBufferMonitor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SystemTime.cpp)
