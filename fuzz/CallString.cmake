dt_add_fuzzer(CallStringSchemaFuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/CallStringSchemaFuzz.cpp
  LIBS dt_logic CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/CallStringSchemaFuzz)
dt_add_fuzzer(CallStringParseFuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/CallStringParseFuzz.cpp
  LIBS dt_logic CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/CallStringParseFuzz)
