# Our Firebird layer, the embedded engine's root folder and the schema scripts.
if(NOT DIALTROVE_LOGIC_ONLY)
  find_path(DT_FIREBIRD_SYSTEM_ROOT plugins/libEngine12.so
    PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/firebird/3.0 /usr/lib/firebird/3.0 /opt/firebird
    NO_DEFAULT_PATH)
  if(NOT DT_FIREBIRD_SYSTEM_ROOT)
    message(FATAL_ERROR "Firebird's embedded engine (plugins/libEngine12.so) not found")
  endif()
  target_sources(dt_db PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Database.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EmbeddedEngine.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Schema.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Script.cpp)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/EmbeddedEngine.cpp PROPERTIES
    COMPILE_DEFINITIONS "DT_FIREBIRD_SYSTEM_ROOT=\"${DT_FIREBIRD_SYSTEM_ROOT}\"")

  # The schema scripts are built into the program, so db-create needs no files.
  file(GLOB dt_schema_scripts CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/schema/*.sql)
  list(SORT dt_schema_scripts)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${dt_schema_scripts} ${CMAKE_CURRENT_LIST_DIR}/SchemaScripts.cpp.in)
  # Versions after 004: db/patches/NNN.sql takes the version before it to NNN.
  file(GLOB dt_schema_patches CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/patches/*.sql)
  list(SORT dt_schema_patches)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${dt_schema_patches} ${CMAKE_CURRENT_LIST_DIR}/SchemaVersion.h.in)
  set(DT_SCHEMA_VERSION 004)
  set(DT_SCHEMA_ENTRIES "")
  foreach(dt_script ${dt_schema_scripts} ${dt_schema_patches})
    get_filename_component(dt_script_name ${dt_script} NAME)
    if(dt_script IN_LIST dt_schema_patches)
      get_filename_component(DT_SCHEMA_VERSION ${dt_script} NAME_WE)
      if(NOT DT_SCHEMA_VERSION MATCHES "^[0-9][0-9][0-9]$" OR NOT DT_SCHEMA_VERSION STRGREATER "004")
        message(FATAL_ERROR "db/patches/${dt_script_name}: a patch is named after its version, 005 and up")
      endif()
      set(dt_script_name "patches/${dt_script_name}")
    endif()
    file(READ ${dt_script} dt_script_text)
    string(APPEND DT_SCHEMA_ENTRIES
      "    {\"${dt_script_name}\", R\"dtschema(${dt_script_text})dtschema\"},\n")
  endforeach()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/SchemaScripts.cpp.in
    ${CMAKE_BINARY_DIR}/generated/db/SchemaScripts.cpp @ONLY)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/SchemaVersion.h.in
    ${CMAKE_BINARY_DIR}/generated/db/SchemaVersion.h @ONLY)
  target_sources(dt_db PRIVATE ${CMAKE_BINARY_DIR}/generated/db/SchemaScripts.cpp)
  target_include_directories(dt_db PUBLIC ${CMAKE_BINARY_DIR}/generated)
  # Where the tests find the script files for isql-fb.
  set(DT_SCHEMA_DIR ${CMAKE_CURRENT_LIST_DIR}/schema)
  set(DT_SCHEMA_PATCH_DIR ${CMAKE_CURRENT_LIST_DIR}/patches)
endif()
# The installation's new database is made through the update tool's patch
# chain (schemlift/schemlift.cmake).
