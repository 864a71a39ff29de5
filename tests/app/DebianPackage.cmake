# The Debian package: built once by the test (cpack into a scratch folder),
# then its control fields, contents, modes, unit and maintainer scripts are
# checked, and the unpacked programs run from the packaged layout. One ctest
# test for the whole binary, so the package is built once; skipped where
# dpkg-deb is missing.
if(TARGET dt_db AND TARGET dialtrove)
  add_executable(DebianPackageTest ${CMAKE_CURRENT_LIST_DIR}/DebianPackageTest.cpp)
  target_link_libraries(DebianPackageTest PRIVATE dt_db GTest::gtest)
  target_include_directories(DebianPackageTest PRIVATE ${PROJECT_SOURCE_DIR})
  dt_warnings(DebianPackageTest)
  target_compile_definitions(DebianPackageTest PRIVATE DT_BUILD_DIR="${CMAKE_BINARY_DIR}"
    DT_CPACK_COMMAND="${CMAKE_CPACK_COMMAND}" DT_CMAKE_COMMAND="${CMAKE_COMMAND}" DT_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    DT_PACKAGE_VERSION="${DIALTROVE_PACKAGE_VERSION}")
  # cpack installs the build: everything installed must be built first.
  add_dependencies(DebianPackageTest dialtrove dialtrove-tool schemlift delaunch schemlift_new_database)
  if(TARGET dt_translations)
    add_dependencies(DebianPackageTest dt_translations)
  endif()
  add_test(NAME DebianPackageTest COMMAND DebianPackageTest)
  # The unpacked program runs schemlift (isql-fb -x): a slot of the embedded
  # engine's lock, as the other end-to-end tests take.
  set_tests_properties(DebianPackageTest PROPERTIES LABELS "e2e;package" TIMEOUT 900
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]" RESOURCE_LOCK firebird_security_0
    ENVIRONMENT "DIALTROVE_TEST_SOURCE=${PROJECT_SOURCE_DIR}")
endif()
