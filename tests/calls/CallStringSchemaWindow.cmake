dt_add_test(CallStringSchemaWindowTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/CallStringSchemaWindowTest.cpp
  LIBS dt_ui LABELS db gui)
if(TARGET CallStringSchemaWindowTest)
  # The Bulgarian interface: the translations built beside the tests.
  target_compile_definitions(CallStringSchemaWindowTest PRIVATE DT_BUILD_DIR="${CMAKE_BINARY_DIR}")
  if(TARGET dt_translations)
    add_dependencies(CallStringSchemaWindowTest dt_translations)
  endif()
endif()
