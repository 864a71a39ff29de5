dt_add_test(TariffScriptCheckTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/TariffScriptCheckTest.cpp
  LIBS dt_logic LABELS logic)
