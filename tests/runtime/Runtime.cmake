dt_add_test(TextDigestTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/TextDigestTest.cpp
  LIBS dt_logic LABELS logic)
dt_add_test(BetterThreadTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/BetterThreadTest.cpp
  LIBS dt_logic LABELS logic tsan)
dt_add_test(SchedulerThreadTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/SchedulerThreadTest.cpp
  LIBS dt_logic LABELS logic tsan)
dt_add_test(BusySectionsTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/BusySectionsTest.cpp
  LIBS dt_logic LABELS logic)
dt_add_test(ExecutorTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/ExecutorTest.cpp
  LIBS dt_services LABELS tsan)
