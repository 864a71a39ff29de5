dt_add_test(LineStatusThreadTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/LineStatusThreadTest.cpp
  LIBS dt_services Qt6::Test LABELS tsan)
