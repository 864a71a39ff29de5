target_sources(dt_logic PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CallString.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CallStringElements.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PBXDateTime.cpp)
