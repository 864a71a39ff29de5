if(TARGET dt_db)
  target_sources(dt_db PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Repricer.cpp)
endif()
