# Command modules of rk40913-tool (they use rk_core only).
list(APPEND RK_TOOL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Args.h
  ${CMAKE_CURRENT_LIST_DIR}/Args.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Commands.h
  ${CMAKE_CURRENT_LIST_DIR}/Commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImageCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LangCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SiteCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BacnetCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HistoryCommands.cpp)
