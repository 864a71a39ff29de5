dt_add_test(ArchivesWindowTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/ArchivesWindowTest.cpp
  LIBS dt_ui Qt6::Test LABELS db gui)
