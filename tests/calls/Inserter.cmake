dt_add_test(InserterTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/InserterTest.cpp LIBS dt_services LABELS db)
dt_add_test(InserterRaceTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/InserterRaceTest.cpp LIBS dt_services
  LABELS db tsan)
dt_add_test(CaptureRecoveryTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/CaptureRecoveryTest.cpp LIBS dt_services LABELS db)
