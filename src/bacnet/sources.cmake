# The BACnet/IP client: codec and the requests that identify a device.
list(APPEND RK_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Codec.h ${CMAKE_CURRENT_LIST_DIR}/Codec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Client.h ${CMAKE_CURRENT_LIST_DIR}/Client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Plan.h ${CMAKE_CURRENT_LIST_DIR}/Plan.cpp)
