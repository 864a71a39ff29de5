dt_add_fuzzer(CalculFuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/CalculFuzz.cpp LIBS dt_logic
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/calcul)
