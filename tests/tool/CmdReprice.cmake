dt_add_test(CmdRepriceTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/CmdRepriceTest.cpp LIBS dt_services
  LABELS db tool)
if(TARGET CmdRepriceTest)
  target_compile_definitions(CmdRepriceTest PRIVATE DT_TOOL="$<TARGET_FILE:dialtrove-tool>")
  add_dependencies(CmdRepriceTest dialtrove-tool)
endif()
