# The web view and JSON API, a service of the program that runs the capture:
# accounts, lock-out and the report pages over the report logic, and the HTTPS
# server (cpp-httplib over OpenSSL, on threads of its own).
if(NOT DIALTROVE_LOGIC_ONLY)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(CPPHTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  find_package(OpenSSL REQUIRED)
  target_sources(dt_services PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/WebAccounts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LoginGuard.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WebReports.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WebPages.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WebServer.cpp)
  target_link_libraries(dt_services PRIVATE PkgConfig::CPPHTTPLIB OpenSSL::SSL OpenSSL::Crypto)
endif()
