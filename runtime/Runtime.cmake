# Worker-thread base, scheduler, guardian events, busy sections, text digest.
find_package(Threads REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
target_link_libraries(dt_logic PUBLIC Threads::Threads OpenSSL::Crypto)
target_sources(dt_logic PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BetterThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BusySections.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DiskSpace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GuardianEvents.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SchedulerThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextDigest.cpp)
