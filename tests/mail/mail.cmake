dt_add_test(MailMessageTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/MailMessageTest.cpp LIBS dt_logic LABELS logic)
dt_add_test(MailSenderTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/MailSenderTest.cpp LIBS dt_services LABELS db)
