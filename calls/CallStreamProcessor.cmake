target_sources(dt_logic PRIVATE ${CMAKE_CURRENT_LIST_DIR}/CallStreamProcessor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ActiveFormat.cpp)
if(TARGET dt_services)
  target_sources(dt_services PRIVATE ${CMAKE_CURRENT_LIST_DIR}/CallStreamLinks.cpp)
endif()
