dt_add_test(CommandEncodingTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/CommandEncodingTest.cpp LIBS dt_logic LABELS logic)
dt_add_test(ModemDMTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/ModemDMTest.cpp LIBS dt_services Qt6::Test LABELS db)
dt_add_test(CDMTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/CDMTest.cpp LIBS dt_services Qt6::Test LABELS db)
dt_add_test(DefinityTerminalTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/DefinityTerminalTest.cpp LIBS dt_services Qt6::Test LABELS db)
