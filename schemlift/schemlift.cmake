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

# The installed patch index, the patches (000 -> 004 from the schema scripts,
# then db/patches/) and the new database, all made by running schemlift itself
# through the whole chain.
if(NOT DIALTROVE_LOGIC_ONLY)
  set(dt_new_database ${CMAKE_BINARY_DIR}/new-database)
  set(dt_new_database_stamp ${dt_new_database}.stamp)
  add_custom_command(OUTPUT ${dt_new_database_stamp}
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/MakeNewDatabase.sh $<TARGET_FILE:schemlift> ${dt_new_database}
      ${dt_schema_scripts} -- ${dt_schema_patches}
    COMMAND ${CMAKE_COMMAND} -E touch ${dt_new_database_stamp}
    DEPENDS schemlift ${CMAKE_CURRENT_LIST_DIR}/MakeNewDatabase.sh ${dt_schema_scripts} ${dt_schema_patches}
    COMMENT "Making the new database through schemlift (000 -> ${DT_SCHEMA_VERSION})"
    VERBATIM)
  add_custom_target(schemlift_new_database ALL DEPENDS ${dt_new_database_stamp})
  install(DIRECTORY ${dt_new_database}/tools/Patches DESTINATION tools)
  install(FILES ${dt_new_database}/data/DIALTROVE.FDB.NEW DESTINATION data)
endif()
