# Our Firebird layer, the embedded engine's root folder and the schema scripts.
if(NOT DIALTROVE_LOGIC_ONLY)
  find_path(DT_FIREBIRD_SYSTEM_ROOT plugins/libEngine12.so
    PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/firebird/3.0 /usr/lib/firebird/3.0 /opt/firebird
    NO_DEFAULT_PATH)
  if(NOT DT_FIREBIRD_SYSTEM_ROOT)
    message(FATAL_ERROR "Firebird's embedded engine (plugins/libEngine12.so) not found")
  endif()
  target_sources(dt_db PRIVATE ${CMAKE_CURRENT_LIST_DIR}/EmbeddedEngine.cpp)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/EmbeddedEngine.cpp PROPERTIES
    COMPILE_DEFINITIONS "DT_FIREBIRD_SYSTEM_ROOT=\"${DT_FIREBIRD_SYSTEM_ROOT}\"")
endif()
