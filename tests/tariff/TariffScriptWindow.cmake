dt_add_test(TariffScriptWindowTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/TariffScriptWindowTest.cpp
  LIBS dt_ui LABELS db gui)
