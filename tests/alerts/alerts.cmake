dt_add_test(AlertRulesTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/AlertRulesTest.cpp LIBS dt_logic LABELS logic)
dt_add_test(AlertWorkerTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/AlertWorkerTest.cpp LIBS dt_services LABELS db)
