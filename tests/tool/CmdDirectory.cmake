# Runs the built tool, so it exists only where the tool is built.
if(TARGET dialtrove-tool)
  dt_add_test(CmdDirectoryTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/CmdDirectoryTest.cpp LIBS dt_db LABELS tool db)
  if(TARGET CmdDirectoryTest)
    target_compile_definitions(CmdDirectoryTest PRIVATE DIALTROVE_TOOL="$<TARGET_FILE:dialtrove-tool>")
    add_dependencies(CmdDirectoryTest dialtrove-tool)
  endif()
endif()
