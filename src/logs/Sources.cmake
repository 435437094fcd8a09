# Files of logs/: core logic into zembrix_core, windows and handlers into zembrix_gui.
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ErrorLogs.h ${CMAKE_CURRENT_LIST_DIR}/ErrorLogs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ErrorHighlight.h ${CMAKE_CURRENT_LIST_DIR}/ErrorHighlight.cpp)
target_sources(zembrix_gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ViewLog01.h ${CMAKE_CURRENT_LIST_DIR}/ViewLog01.cpp ${CMAKE_CURRENT_LIST_DIR}/ViewLog01.ui)
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ErrorLogIndex.h ${CMAKE_CURRENT_LIST_DIR}/ErrorLogIndex.cpp)
# The first error line of an error log, read as a stream (the batch command's lists and reports).
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/FirstErrorLine.h ${CMAKE_CURRENT_LIST_DIR}/FirstErrorLine.cpp)
# Failures grouped by the cause their first error lines tell.
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/FailureCauses.h ${CMAKE_CURRENT_LIST_DIR}/FailureCauses.cpp)
# The packages compiling now, named so that books of one layout are told apart.
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/InHandNames.h ${CMAKE_CURRENT_LIST_DIR}/InHandNames.cpp)

# The spellings of the error log files of a folder, kept between looks.
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ErrorLogNames.h ${CMAKE_CURRENT_LIST_DIR}/ErrorLogNames.cpp)

# Merging the logs folders of several machines into one.
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/PackagePathMap.h ${CMAKE_CURRENT_LIST_DIR}/PackagePathMap.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ErrorLogMerge.h ${CMAKE_CURRENT_LIST_DIR}/ErrorLogMerge.cpp)
# Keeping a compiler's log of any size as an error log.
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ErrorLogCopy.h ${CMAKE_CURRENT_LIST_DIR}/ErrorLogCopy.cpp)
# The view of an error log too large to hold: its line index, built while the lines known are read.
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/LogLineIndex.h ${CMAKE_CURRENT_LIST_DIR}/LogLineIndex.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LogScanner.h ${CMAKE_CURRENT_LIST_DIR}/LogScanner.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LogReader.h ${CMAKE_CURRENT_LIST_DIR}/LogReader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LargeLog.h ${CMAKE_CURRENT_LIST_DIR}/LargeLog.cpp)
target_sources(zembrix_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/LogSearch.h ${CMAKE_CURRENT_LIST_DIR}/LogSearch.cpp)
target_sources(zembrix_gui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/LargeLogView.h ${CMAKE_CURRENT_LIST_DIR}/LargeLogView.cpp)
