dt_add_fuzzer(CallRecordFuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/CallRecordFuzz.cpp LIBS dt_logic
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/CallRecordFuzz)
