dt_add_fuzzer(PatchIndexFuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/PatchIndexFuzz.cpp LIBS dt_logic
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/PatchIndexFuzz)
dt_add_fuzzer(PatchChainFuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/PatchChainFuzz.cpp LIBS dt_logic
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/PatchChainFuzz)
