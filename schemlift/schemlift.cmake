# Checksums, patch chains, the index and scrambling are plain logic; the
# program adds the command line and the runs of the SQL tool.
target_sources(dt_logic PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MetadataChecksum.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PatchChain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PatchIndex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PatchScramble.cpp)

if(NOT DIALTROVE_LOGIC_ONLY)
  add_executable(schemlift ${CMAKE_CURRENT_LIST_DIR}/Main.cpp ${CMAKE_CURRENT_LIST_DIR}/Schemlift.cpp)
  target_link_libraries(schemlift PRIVATE dt_db)
  dt_warnings(schemlift)
  install(TARGETS schemlift RUNTIME DESTINATION tools)
endif()

# The installed patch index, the patch from an empty database to 004 and the
# new database, all made by running schemlift itself over the schema scripts.
if(NOT DIALTROVE_LOGIC_ONLY)
  file(GLOB dt_schema_scripts CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/db/schema/*.sql)
  list(SORT dt_schema_scripts)
  set(dt_new_database ${CMAKE_BINARY_DIR}/new-database)
  set(dt_new_database_files
    ${dt_new_database}/tools/Patches/patches.ini
    ${dt_new_database}/tools/Patches/004/000.sql
    ${dt_new_database}/data/DIALTROVE.FDB.NEW)
  add_custom_command(OUTPUT ${dt_new_database_files}
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/MakeNewDatabase.sh $<TARGET_FILE:schemlift> ${dt_new_database}
      ${dt_schema_scripts}
    DEPENDS schemlift ${CMAKE_CURRENT_LIST_DIR}/MakeNewDatabase.sh ${dt_schema_scripts}
    COMMENT "Making the new database through schemlift (000 -> 004)"
    VERBATIM)
  add_custom_target(schemlift_new_database ALL DEPENDS ${dt_new_database_files})
  install(FILES ${dt_new_database}/tools/Patches/patches.ini DESTINATION tools/Patches)
  install(FILES ${dt_new_database}/tools/Patches/004/000.sql DESTINATION tools/Patches/004)
  install(FILES ${dt_new_database}/data/DIALTROVE.FDB.NEW DESTINATION data)
endif()
