target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/DialogSeam.h ${CMAKE_CURRENT_LIST_DIR}/DialogSeam.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FileError.h
    ${CMAKE_CURRENT_LIST_DIR}/FileSystem.h ${CMAKE_CURRENT_LIST_DIR}/FileSystem.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HandlerGuard.h)
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/TextLines.h ${CMAKE_CURRENT_LIST_DIR}/TextLines.cpp)
