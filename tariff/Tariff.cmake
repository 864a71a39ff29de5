# Tariff rules: the script language over PCRE2.
if(NOT TARGET PkgConfig::PCRE2)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
endif()
target_link_libraries(dt_logic PUBLIC PkgConfig::PCRE2)
target_sources(dt_logic PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CallAction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CallCondition.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CallRule.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TariffManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TariffRegex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TariffSyntax.cpp)
