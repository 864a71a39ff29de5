dt_add_test(MetadataChecksumTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/MetadataChecksumTest.cpp LIBS dt_logic LABELS logic)
dt_add_test(PatchChainTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/PatchChainTest.cpp LIBS dt_logic LABELS logic)
dt_add_test(PatchIndexTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/PatchIndexTest.cpp LIBS dt_logic LABELS logic)
dt_add_test(PatchScrambleTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/PatchScrambleTest.cpp LIBS dt_logic LABELS logic)
