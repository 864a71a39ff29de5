# Mail: MIME text (logic), the queue, the settings and the SMTP sender (services, libcurl).
target_sources(dt_logic PRIVATE ${CMAKE_CURRENT_LIST_DIR}/MailMessage.cpp)
if(TARGET dt_services)
  find_package(CURL REQUIRED)
  target_link_libraries(dt_services PUBLIC CURL::libcurl)
  target_sources(dt_services PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/MailSettings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MailSender.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SmtpClient.cpp)
endif()
