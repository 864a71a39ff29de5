dt_add_test(TariffSyntaxTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/TariffSyntaxTest.cpp
  LIBS dt_logic LABELS logic)
dt_add_test(TariffConditionTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/TariffConditionTest.cpp
  LIBS dt_logic LABELS logic)
dt_add_test(TariffManagerTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/TariffManagerTest.cpp
  LIBS dt_logic LABELS logic)
