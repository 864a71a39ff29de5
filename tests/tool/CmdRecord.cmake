# Runs the built tool, so it exists only where the tool is built.
if(TARGET dialtrove-tool)
  dt_add_test(CmdRecordTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/CmdRecordTest.cpp LIBS dt_logic LABELS tool)
  target_compile_definitions(CmdRecordTest PRIVATE DIALTROVE_TOOL="$<TARGET_FILE:dialtrove-tool>")
  add_dependencies(CmdRecordTest dialtrove-tool)
endif()
