dt_add_fuzzer(CallStreamFuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/CallStreamFuzz.cpp LIBS dt_logic
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/CallStreamFuzz)
