target_sources(dt_logic PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Receiver.cpp ${CMAKE_CURRENT_LIST_DIR}/AllowedHosts.cpp)
