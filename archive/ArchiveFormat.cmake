# The archive file format on libzip: logic, no Qt, no database.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip>=1.7)
find_package(ZLIB REQUIRED)
target_link_libraries(dt_logic PUBLIC PkgConfig::LIBZIP ZLIB::ZLIB)
target_sources(dt_logic PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ArchiveFormat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ArchiveFile.cpp)
