# The raw-data formats window.
if(TARGET dt_ui)
  target_sources(dt_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ui/CallStringSchemaWindow.cpp)
endif()
