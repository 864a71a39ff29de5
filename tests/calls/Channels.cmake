dt_add_test(ChannelsTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/ChannelsTest.cpp LIBS dt_services Qt6::Test)
