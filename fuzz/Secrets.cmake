dt_add_fuzzer(InstallConfigFuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/InstallConfigFuzz.cpp LIBS dt_logic
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/InstallConfigFuzz)
dt_add_fuzzer(SecretOpenFuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/SecretOpenFuzz.cpp LIBS dt_logic
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/SecretOpenFuzz)
dt_add_fuzzer(AccessDigestFuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/AccessDigestFuzz.cpp LIBS dt_logic
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/AccessDigestFuzz)
