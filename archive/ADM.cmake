# The archives module: creation, import and automatic archiving.
if(TARGET dt_services)
  target_sources(dt_services PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ADM.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CallBatchInsert.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CallSweeper.cpp)
endif()
