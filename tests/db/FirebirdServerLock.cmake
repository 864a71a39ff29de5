# The server tests start and stop the system's Firebird server, which holds
# its security database exclusively. A test process whose embedded engine
# opens that database (isql-fb -x reads the global mappings from it, and
# schemlift runs isql-fb -x) makes the server's logins fail while it holds it.
# So the server tests take every "firebird_security_N" lock and such a test
# one of them: they run side by side, but never beside a server test.
include_guard(GLOBAL)

set(DT_FIREBIRD_SECURITY_SLOTS 4)

# dt_firebird_server_lock(TARGET SERVER|EMBEDDED): sets the locks on the
# tests discovered from TARGET (through the same include file mechanism as
# their labels).
function(dt_firebird_server_lock target kind)
  if(NOT TARGET ${target})
    return()
  endif()
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_firebird_lock.cmake)
  math(EXPR last "${DT_FIREBIRD_SECURITY_SLOTS} - 1")
  if(kind STREQUAL "SERVER")
    set(locks firebird_server)
    foreach(slot RANGE ${last})
      list(APPEND locks firebird_security_${slot})
    endforeach()
    file(WRITE ${file}
      "if(${target}_TESTS)\n"
      "  set_tests_properties(\${${target}_TESTS} PROPERTIES RESOURCE_LOCK \"${locks}\")\n"
      "endif()\n")
  else()
    file(WRITE ${file}
      "set(dt_slot 0)\n"
      "foreach(dt_test IN LISTS ${target}_TESTS)\n"
      "  set_tests_properties(\"\${dt_test}\" PROPERTIES RESOURCE_LOCK firebird_security_\${dt_slot})\n"
      "  math(EXPR dt_slot \"(\${dt_slot} + 1) % ${DT_FIREBIRD_SECURITY_SLOTS}\")\n"
      "endforeach()\n")
  endif()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()
