dt_add_fuzzer(DayFileReplayFuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/DayFileReplayFuzz.cpp LIBS dt_logic
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/DayFileReplayFuzz)
