target_sources(dt_logic PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CommandEncoding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PbxDialogue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SecretBox.cpp)
if(TARGET dt_services)
  target_sources(dt_services PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/CodeDescriber.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CDM.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ModemDM.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TerminalCodes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TerminalDM.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DefinitySerialTerminalDM.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SiemensTcpTerminalDM.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CommandDrivers.cpp)
endif()

# The command windows (Qt Widgets).
if(TARGET dt_ui)
  set_target_properties(dt_ui PROPERTIES AUTOMOC ON)
  target_sources(dt_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ui/ChildFormCommand.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/ChildFormCommand.h
    ${CMAKE_CURRENT_LIST_DIR}/ui/ChildFormQueue.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/ChildFormQueue.h)
endif()
