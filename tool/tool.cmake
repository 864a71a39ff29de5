# dialtrove-tool: every tool/Cmd*.cpp is one or more subcommands.
if(NOT DIALTROVE_LOGIC_ONLY)
  file(GLOB dt_tool_commands CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/Cmd*.cpp)
  add_executable(dialtrove-tool ${CMAKE_CURRENT_LIST_DIR}/Main.cpp ${CMAKE_CURRENT_LIST_DIR}/ToolDatabase.cpp
    ${dt_tool_commands})
  # dt_charts only for the report's charts, drawn offscreen.
  target_link_libraries(dialtrove-tool PRIVATE dt_services dt_charts)
  dt_warnings(dialtrove-tool)
  install(TARGETS dialtrove-tool RUNTIME DESTINATION .)
endif()
