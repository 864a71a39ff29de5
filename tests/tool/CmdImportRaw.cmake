dt_add_test(CmdImportRawTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/CmdImportRawTest.cpp LIBS dt_services
  LABELS db tool)
if(TARGET CmdImportRawTest)
  target_compile_definitions(CmdImportRawTest PRIVATE DT_TOOL="$<TARGET_FILE:dialtrove-tool>")
  add_dependencies(CmdImportRawTest dialtrove-tool)
endif()
