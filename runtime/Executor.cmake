# Main-thread execution and the guardian thread: they need the Qt event loop.
if(TARGET dt_services)
  target_sources(dt_services PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Executor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GuardianThread.cpp)
endif()
