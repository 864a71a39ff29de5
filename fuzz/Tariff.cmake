dt_add_fuzzer(TariffFuzzer SOURCES ${CMAKE_CURRENT_LIST_DIR}/TariffFuzzer.cpp LIBS dt_logic
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/tariff)
