# The project's own ground: whole-file writing, bounded reading, the XML reader.
list(APPEND RK_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/FileIO.h ${CMAKE_CURRENT_LIST_DIR}/FileIO.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XmlTree.h ${CMAKE_CURRENT_LIST_DIR}/XmlTree.cpp)
