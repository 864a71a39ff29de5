if(NOT DIALTROVE_LOGIC_ONLY)
  target_sources(dt_services PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/CallStreamProcessor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CallStreamLinks.cpp)
endif()
