# The archives window.
if(TARGET dt_ui)
  target_sources(dt_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ui/ArchivesWindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/FrameArchiverSetup.cpp)
endif()
