dt_add_fuzzer(ReportPresetFuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReportPresetFuzz.cpp LIBS dt_logic
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/ReportPresetFuzz)
dt_add_fuzzer(CallsWindowStateFuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/CallsWindowStateFuzz.cpp LIBS dt_logic
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/CallsWindowStateFuzz)
