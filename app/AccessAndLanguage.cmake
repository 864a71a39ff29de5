# Access-level passwords (plain C++ over OpenSSL) and the interface language choice.
target_sources(dt_logic PRIVATE ${CMAKE_CURRENT_LIST_DIR}/AccessLevel.cpp)
if(TARGET dt_services)
  target_sources(dt_services PRIVATE ${CMAKE_CURRENT_LIST_DIR}/LanguageChoice.cpp)
endif()
