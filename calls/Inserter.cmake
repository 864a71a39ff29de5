if(TARGET dt_services)
  target_sources(dt_services PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Inserter.cpp ${CMAKE_CURRENT_LIST_DIR}/CaptureRecovery.cpp)
endif()
