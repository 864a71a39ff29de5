# The "Tariff Rules" window and the re-pricing dialog.
if(TARGET dt_ui)
  target_sources(dt_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ui/TariffScriptWindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/RepriceDialog.cpp)
endif()
