# Runs the built tool, so it exists only where the tool is built.
if(TARGET dialtrove-tool)
  dt_add_test(CmdParseTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/CmdParseTest.cpp LIBS dt_logic LABELS tool)
  target_compile_definitions(CmdParseTest PRIVATE DIALTROVE_TOOL="$<TARGET_FILE:dialtrove-tool>")
  add_dependencies(CmdParseTest dialtrove-tool)
endif()
