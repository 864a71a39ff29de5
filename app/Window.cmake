# The window program (app/ui): main window, access-level dialog, the window
# operator questions; the Bulgarian translation and the help pages.
if(TARGET dt_ui)
  set_property(TARGET dt_ui PROPERTY AUTOMOC ON)
  target_sources(dt_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ui/AccessLevelDialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/HelpWindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/LivePane.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/MainWindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/ModuleWindows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/OperatorText.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/OperatorTexts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/SetupAssistant.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/StartPage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/WindowProgram.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/WindowQuestions.cpp)
  # The program's icon.
  qt_add_resources(dt_ui "dt_icons" PREFIX "/dialtrove" BASE ${CMAKE_CURRENT_LIST_DIR}/icons
    FILES ${CMAKE_CURRENT_LIST_DIR}/icons/dialtrove.svg)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/dialtrove.svg DESTINATION .)

  # Translations: the .ts sources live in translations/, the .qm files are
  # built here and installed beside the program.
  find_program(DT_LRELEASE NAMES lrelease-qt6 lrelease
    HINTS /usr/lib/qt6/bin /usr/lib/x86_64-linux-gnu/qt6/bin REQUIRED)
  set(dt_qm_files)
  file(GLOB dt_ts_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/translations/*.ts)
  foreach(ts ${dt_ts_files})
    get_filename_component(base ${ts} NAME_WE)
    set(qm ${CMAKE_BINARY_DIR}/translations/${base}.qm)
    add_custom_command(OUTPUT ${qm}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/translations
      COMMAND ${DT_LRELEASE} -silent ${ts} -qm ${qm}
      DEPENDS ${ts} VERBATIM)
    list(APPEND dt_qm_files ${qm})
  endforeach()
  add_custom_target(dt_translations ALL DEPENDS ${dt_qm_files})
  install(FILES ${dt_qm_files} DESTINATION translations)
endif()
file(GLOB dt_help_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/help/*.html ${PROJECT_SOURCE_DIR}/help/*.css)
install(FILES ${dt_help_pages} DESTINATION help)
