dt_add_test(LoginGuardTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/LoginGuardTest.cpp LIBS dt_services)
dt_add_test(WebAccountsTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/WebAccountsTest.cpp LIBS dt_services LABELS db tool)
if(TARGET WebAccountsTest)
  target_compile_definitions(WebAccountsTest PRIVATE DT_TOOL="$<TARGET_FILE:dialtrove-tool>")
  add_dependencies(WebAccountsTest dialtrove-tool)
endif()
# The server on a real database over loopback HTTPS, compared with dialtrove-tool report.
dt_add_test(WebServerTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/WebServerTest.cpp LIBS dt_services LABELS db tool)
if(TARGET WebServerTest)
  target_link_libraries(WebServerTest PRIVATE PkgConfig::CPPHTTPLIB OpenSSL::SSL)
  target_compile_definitions(WebServerTest PRIVATE DT_TOOL="$<TARGET_FILE:dialtrove-tool>"
    DT_QM_DIR="${CMAKE_BINARY_DIR}/translations")
  add_dependencies(WebServerTest dialtrove-tool)
  if(TARGET dt_translations)
    add_dependencies(WebServerTest dt_translations)
  endif()
endif()
# The pages in a real browser: Debian's chromium headless through selenium
# (skipped, with the reason, when either is missing). Screenshots go to
# web-screenshots/ of the build tree.
if(TARGET dt_services AND NOT DIALTROVE_LOGIC_ONLY)
  add_executable(WebBrowserServer ${CMAKE_CURRENT_LIST_DIR}/WebBrowserServer.cpp)
  target_link_libraries(WebBrowserServer PRIVATE dt_services)
  target_include_directories(WebBrowserServer PRIVATE ${PROJECT_SOURCE_DIR})
  dt_warnings(WebBrowserServer)
  if(TARGET dt_translations)
    add_dependencies(WebBrowserServer dt_translations)
  endif()
  # Debian's own python3, which has python3-selenium (not one of a user's own).
  if(EXISTS /usr/bin/python3)
    set(dt_browser_python /usr/bin/python3)
  else()
    set(dt_browser_python python3)
  endif()
  add_test(NAME WebBrowserTest COMMAND ${dt_browser_python} ${CMAKE_CURRENT_LIST_DIR}/browser_test.py
    $<TARGET_FILE:WebBrowserServer> ${CMAKE_BINARY_DIR}/translations ${CMAKE_BINARY_DIR}/web-screenshots)
  set_tests_properties(WebBrowserTest PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600 LABELS "db;browser")
endif()
