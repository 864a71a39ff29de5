# The archive reader: the header, the directory strings, the call records and
# whole files over libzip (dt_logic links libzip).
dt_add_fuzzer(ArchiveHeaderFuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/ArchiveHeaderFuzz.cpp LIBS dt_logic
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/ArchiveHeaderFuzz)
dt_add_fuzzer(ArchiveDirectoryFuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/ArchiveDirectoryFuzz.cpp LIBS dt_logic
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/ArchiveDirectoryFuzz)
dt_add_fuzzer(ArchiveCallsFuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/ArchiveCallsFuzz.cpp LIBS dt_logic
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/ArchiveCallsFuzz)
dt_add_fuzzer(ArchiveFileFuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/ArchiveFileFuzz.cpp LIBS dt_logic
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/ArchiveFileFuzz)
