dt_add_test(CalculTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/CalculTest.cpp LIBS dt_logic LABELS logic)

# dialtrove-tool calc: the result on standard output with status 0, the error
# message on standard error with status 1.
if(TARGET dialtrove-tool)
  add_test(NAME CalcToolPrintsResult
    COMMAND sh -c "\"$0\" calc --vars \"$1\" \"$2\"; echo \"status $?\""
      $<TARGET_FILE:dialtrove-tool> "duration=75\npulses=3" "roundup(duration * 11 / 60) | pulses")
  set_tests_properties(CalcToolPrintsResult PROPERTIES PASS_REGULAR_EXPRESSION "^\"143\"\nstatus 0\n$")
  add_test(NAME CalcToolReportsError
    COMMAND sh -c "\"$0\" calc \"$1\" 2>&1 >/dev/null; echo \"status $?\""
      $<TARGET_FILE:dialtrove-tool> "duration * 2")
  set_tests_properties(CalcToolReportsError PROPERTIES
    PASS_REGULAR_EXPRESSION "^Unknown variable:duration\nstatus 1\n$")
endif()
