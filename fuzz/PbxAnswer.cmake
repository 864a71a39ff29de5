dt_add_fuzzer(PbxAnswerFuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/PbxAnswerFuzz.cpp LIBS dt_logic
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/PbxAnswerFuzz)
dt_add_fuzzer(StoredCommandFuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/StoredCommandFuzz.cpp LIBS dt_logic
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/StoredCommandFuzz)
