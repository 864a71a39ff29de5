dt_add_test(CmdScheduleTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/CmdScheduleTest.cpp LIBS dt_db LABELS db)
if(TARGET CmdScheduleTest)
  target_compile_definitions(CmdScheduleTest PRIVATE DT_TOOL="$<TARGET_FILE:dialtrove-tool>"
    DT_PRESETS_DIR="${CMAKE_SOURCE_DIR}/reports/presets")
  add_dependencies(CmdScheduleTest dialtrove-tool)
endif()
