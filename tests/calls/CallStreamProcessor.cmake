dt_add_test(CallStreamProcessorTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/CallStreamProcessorTest.cpp
  LIBS dt_logic LABELS logic tsan)
dt_add_test(CallStreamProcessorThreadTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CallStreamProcessorThreadTest.cpp
  LIBS dt_logic LABELS logic tsan)
dt_add_test(CallStreamLinksTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/CallStreamLinksTest.cpp
  LIBS dt_services LABELS tsan)
dt_add_test(DayFileTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/DayFileTest.cpp LIBS dt_logic LABELS logic)
