dt_add_fuzzer(AllowedHostsFuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/AllowedHostsFuzz.cpp LIBS dt_logic
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/AllowedHostsFuzz)
