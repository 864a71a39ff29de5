dt_add_test(SchemaLibraryTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/SchemaLibraryTest.cpp LIBS dt_services LABELS db)
