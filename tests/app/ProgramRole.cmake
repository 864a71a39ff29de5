dt_add_test(ProgramRoleTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProgramRoleTest.cpp LIBS dt_services LABELS db)
