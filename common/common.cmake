target_sources(dt_logic PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CommaText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DateTime.cpp)
