# Log writer, operator messages and questions: plain C++.
target_sources(dt_logic PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OperatorMessages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OperatorQuestions.cpp)
