dt_add_test(CallStringSchemaWindowTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/CallStringSchemaWindowTest.cpp
  LIBS dt_ui LABELS db gui)
