dt_add_test(TextDigestTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/TextDigestTest.cpp
  LIBS dt_logic LABELS logic)
dt_add_test(BetterThreadTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/BetterThreadTest.cpp
  LIBS dt_logic LABELS logic tsan)
dt_add_test(SchedulerThreadTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/SchedulerThreadTest.cpp
  LIBS dt_logic LABELS logic tsan)
dt_add_test(DiskSpaceTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/DiskSpaceTest.cpp
  LIBS dt_logic LABELS logic)
dt_add_test(BusySectionsTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/BusySectionsTest.cpp
  LIBS dt_logic LABELS logic)
dt_add_test(ExecutorTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/ExecutorTest.cpp
  LIBS dt_services LABELS tsan)

# The digest subcommands, as a user runs them.
if(TARGET dialtrove-tool)
  foreach(case "digest|abc|GC005CJ7JYK0BBVJZ9ZGJGZFJ" "digest||ME7RRCZH0GC9GM3G906SEWB8Y"
      "encode-symbols|900150983CD24FB0d6963f7d28e17f72|GC005CJ7JYK0BBVJZ9ZGJGZFJ"
      "encode-symbols|ffffffffffffffffffffffffffffffff|ZZZZZZZZZZZZZZZZZZZZZZZZZ")
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 command)
    list(GET parts 1 argument)
    list(GET parts 2 expected)
    add_test(NAME "DigestTool.${command}.${argument}" COMMAND dialtrove-tool ${command} "${argument}")
    set_tests_properties("DigestTool.${command}.${argument}" PROPERTIES
      PASS_REGULAR_EXPRESSION "^${expected}\n$")
  endforeach()
  foreach(bad "12" "900150983cd24fb0d6963f7d28e17fzz" "900150983cd24fb0d6963f7d28e17f7200")
    add_test(NAME "DigestTool.refused.${bad}" COMMAND dialtrove-tool encode-symbols ${bad})
    set_tests_properties("DigestTool.refused.${bad}" PROPERTIES WILL_FAIL TRUE)
  endforeach()
endif()
