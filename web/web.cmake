# The web view and JSON API: accounts, lock-out and the report pages over the
# report logic (database layer), and the HTTPS server (cpp-httplib over
# OpenSSL, its own threads). The window program, the headless service and
# dialtrove-tool link it.
if(NOT DIALTROVE_LOGIC_ONLY)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(CPPHTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  find_package(OpenSSL REQUIRED)
  add_library(dt_web STATIC
    ${CMAKE_CURRENT_LIST_DIR}/WebAccounts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LoginGuard.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WebReports.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WebPages.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WebServer.cpp)
  target_link_libraries(dt_web PUBLIC dt_services PRIVATE PkgConfig::CPPHTTPLIB OpenSSL::SSL OpenSSL::Crypto)
  target_include_directories(dt_web PUBLIC ${PROJECT_SOURCE_DIR})
  dt_warnings(dt_web)
endif()
