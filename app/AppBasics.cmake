target_sources(dt_logic PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AppPaths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CommandLine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InstallConfig.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SingleInstance.cpp)
