if(TARGET dt_services)
  target_sources(dt_services PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/SerialPort.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SerialTermios.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CommPortDriverEx.cpp)
endif()
