# Files of logs/: core logic into zembrix_core, windows and handlers into zembrix_gui.
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ErrorLogs.h ${CMAKE_CURRENT_LIST_DIR}/ErrorLogs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ErrorHighlight.h ${CMAKE_CURRENT_LIST_DIR}/ErrorHighlight.cpp)
target_sources(zembrix_gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ViewLog01.h ${CMAKE_CURRENT_LIST_DIR}/ViewLog01.cpp ${CMAKE_CURRENT_LIST_DIR}/ViewLog01.ui)
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ErrorLogIndex.h ${CMAKE_CURRENT_LIST_DIR}/ErrorLogIndex.cpp)
# The spellings of the error log files of a folder, kept between looks.
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ErrorLogNames.h ${CMAKE_CURRENT_LIST_DIR}/ErrorLogNames.cpp)

# Merging the logs folders of several machines into one.
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/PackagePathMap.h ${CMAKE_CURRENT_LIST_DIR}/PackagePathMap.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ErrorLogMerge.h ${CMAKE_CURRENT_LIST_DIR}/ErrorLogMerge.cpp)
