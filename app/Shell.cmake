# The program's shell: global data module and program role.
if(TARGET dt_services)
  target_sources(dt_services PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/GDM.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProgramRoleDM.cpp)
endif()
install(PROGRAMS ${CMAKE_CURRENT_LIST_DIR}/fbcontrol.sh DESTINATION tools RENAME fbcontrol)
