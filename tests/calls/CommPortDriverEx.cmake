dt_add_test(CommPortDriverExTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/CommPortDriverExTest.cpp
  LIBS dt_services Qt6::Test)
