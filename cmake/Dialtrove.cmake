# Shared build helpers.

if(DIALTROVE_SANITIZE)
  add_compile_options(-fsanitize=${DIALTROVE_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${DIALTROVE_SANITIZE})
endif()

# libFuzzer is guided by the coverage of the code under test, not only of the
# fuzz target, so everything is instrumented (the sanitizer runtime links it).
if(DIALTROVE_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

function(dt_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Wcast-align -Woverloaded-virtual -Wimplicit-fallthrough)
endfunction()

# Layers that no subsystem gave a source yet still have to build.
function(dt_fill_empty_layers)
  set(empty ${CMAKE_BINARY_DIR}/dt_empty_layer.cpp)
  if(NOT EXISTS ${empty})
    file(WRITE ${empty} "// A layer with no sources of its own yet.\n")
  endif()
  foreach(target dt_logic dt_db dt_services dt_ui)
    if(TARGET ${target})
      get_target_property(sources ${target} SOURCES)
      if(NOT sources)
        target_sources(${target} PRIVATE ${empty})
      endif()
    endif()
  endforeach()
endfunction()

# dt_add_test(NAME SOURCES a.cpp ... [LIBS lib ...] [LABELS label ...])
# LABELS: "logic" tests also run in the sanitizer build, "tsan" tests in the
# ThreadSanitizer build. Tests that need a layer the current build leaves out
# are skipped.
function(dt_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  foreach(lib ${T_LIBS})
    if(lib MATCHES "^dt_" AND NOT TARGET ${lib})
      return()
    endif()
  endforeach()
  if(DIALTROVE_LOGIC_ONLY AND NOT "logic" IN_LIST T_LABELS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  dt_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    TEST_LIST ${name}_TESTS
    PROPERTIES ENVIRONMENT "DIALTROVE_TEST_SOURCE=${PROJECT_SOURCE_DIR}")
  # Labels are set once the tests are discovered: passed through PROPERTIES,
  # every label after the first would be lost.
  set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  file(WRITE ${labels_file}
    "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${T_LABELS}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
endfunction()

# dt_add_fuzzer(NAME SOURCES a.cpp ... LIBS lib ...)
# With clang and DIALTROVE_FUZZ a libFuzzer binary; otherwise a plain program
# that replays the files or folders given on its command line (the seed corpus
# in the sanitizer build).
function(dt_add_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;CORPUS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  if(DIALTROVE_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/ReplayMain.cpp)
    if(F_CORPUS)
      add_test(NAME ${name}.replay COMMAND ${name} ${F_CORPUS})
      set_tests_properties(${name}.replay PROPERTIES LABELS "logic;fuzz")
    endif()
  endif()
endfunction()

# Includes every *.cmake fragment of the named folders below base, in name order.
macro(dt_include_fragments base)
  foreach(dt_dir ${ARGN})
    file(GLOB dt_fragments CONFIGURE_DEPENDS ${base}/${dt_dir}/*.cmake)
    list(SORT dt_fragments)
    foreach(dt_fragment ${dt_fragments})
      include(${dt_fragment})
    endforeach()
  endforeach()
endmacro()
