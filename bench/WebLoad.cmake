# A plain program (no Google Benchmark): the installed program under web load
# while a PBX sends calls. It installs the build, so build everything first.
if(TARGET dt_services)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(CPPHTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  add_executable(WebLoadBench ${CMAKE_CURRENT_LIST_DIR}/WebLoadBench.cpp)
  target_link_libraries(WebLoadBench PRIVATE dt_services PkgConfig::CPPHTTPLIB)
  target_include_directories(WebLoadBench PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(WebLoadBench PRIVATE DT_BUILD_DIR="${CMAKE_BINARY_DIR}" DT_CMAKE_COMMAND="${CMAKE_COMMAND}")
endif()
