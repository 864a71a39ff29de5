if(NOT DIALTROVE_LOGIC_ONLY)
  target_sources(dt_db PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Services.cpp)
endif()
