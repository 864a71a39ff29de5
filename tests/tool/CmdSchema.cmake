# Runs the built tool, so it exists only where the tool is built.
if(TARGET dialtrove-tool)
  dt_add_test(CmdSchemaTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/CmdSchemaTest.cpp LIBS dt_logic LABELS tool)
  target_compile_definitions(CmdSchemaTest PRIVATE DIALTROVE_TOOL="$<TARGET_FILE:dialtrove-tool>")
  add_dependencies(CmdSchemaTest dialtrove-tool)
endif()
