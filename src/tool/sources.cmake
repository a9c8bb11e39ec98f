# Command modules of rk40913-tool (they use rk_core only).
list(APPEND RK_TOOL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/UToolCommands.h
  ${CMAKE_CURRENT_LIST_DIR}/UToolImage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UToolLang.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UToolShared.h
  ${CMAKE_CURRENT_LIST_DIR}/UToolShared.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UToolSite.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HistoryCommands.cpp)
