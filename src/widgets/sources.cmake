# The widget kit every window builds on: style, picture buttons, message boxes, busy waits.
list(APPEND RK_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/FormStyle.h ${CMAKE_CURRENT_LIST_DIR}/FormStyle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LbButton.h ${CMAKE_CURRENT_LIST_DIR}/LbButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MsgBox.h ${CMAKE_CURRENT_LIST_DIR}/MsgBox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Busy.h ${CMAKE_CURRENT_LIST_DIR}/Busy.cpp)
