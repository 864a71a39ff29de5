if(TARGET dt_services)
  target_sources(dt_services PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/RDM.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SocketReceiverDM.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Receivers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LineStatusThread.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ReceivedDataSink.cpp)
endif()
