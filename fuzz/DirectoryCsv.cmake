dt_add_fuzzer(DirectoryCsvFuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/DirectoryCsvFuzz.cpp LIBS dt_logic
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/DirectoryCsvFuzz)
