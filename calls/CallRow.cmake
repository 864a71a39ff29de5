# The CALL row's columns, values and reading by name: every writer and reader of calls.
if(TARGET dt_db)
  target_sources(dt_db PRIVATE ${CMAKE_CURRENT_LIST_DIR}/CallRow.cpp)
endif()
