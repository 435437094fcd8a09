target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/DialogSeam.h ${CMAKE_CURRENT_LIST_DIR}/DialogSeam.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FileError.h
    ${CMAKE_CURRENT_LIST_DIR}/FileSystem.h ${CMAKE_CURRENT_LIST_DIR}/FileSystem.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HandlerGuard.h
    ${CMAKE_CURRENT_LIST_DIR}/OpenDialog.h ${CMAKE_CURRENT_LIST_DIR}/OpenDialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SortedListModel.h ${CMAKE_CURRENT_LIST_DIR}/SortedListModel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TextStore.h ${CMAKE_CURRENT_LIST_DIR}/TextStore.cpp)
target_sources(zembrix_gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Cursors.h ${CMAKE_CURRENT_LIST_DIR}/Cursors.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Fonts.h ${CMAKE_CURRENT_LIST_DIR}/Fonts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ListBox.h ${CMAKE_CURRENT_LIST_DIR}/ListBox.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ListBoxAccessible.h ${CMAKE_CURRENT_LIST_DIR}/ListBoxAccessible.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QtDialogSeam.h ${CMAKE_CURRENT_LIST_DIR}/QtDialogSeam.cpp)
# Further files, one block each (blocks from parallel work merge side by side).
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/StringList.h ${CMAKE_CURRENT_LIST_DIR}/StringList.cpp)
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/TextLines.h ${CMAKE_CURRENT_LIST_DIR}/TextLines.cpp)
# The desktop: the application's id there, and notifications through its notification service.
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/DesktopIdentity.h ${CMAKE_CURRENT_LIST_DIR}/DesktopIdentity.cpp)
target_sources(zembrix_gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/DesktopNotifier.h ${CMAKE_CURRENT_LIST_DIR}/DesktopNotifier.cpp)
# (Windows has no session bus: there the tray's message is the notification, and Qt is built without D-Bus.)
if(NOT WIN32 AND NOT ZEMBRIX_CORE_ONLY)
    target_link_libraries(zembrix_gui PUBLIC Qt6::DBus)
endif()
include(GNUInstallDirs)
file(RELATIVE_PATH zembrix_datadir_from_bindir ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR})
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/DesktopIdentity.cpp PROPERTIES COMPILE_DEFINITIONS
    "ZEMBRIX_APP_ID=\"${ZEMBRIX_APP_ID}\";ZEMBRIX_DATADIR_FROM_BINDIR=\"${zembrix_datadir_from_bindir}\"")
# Where the program keeps its settings and error logs: beside itself, or in the user's data folder when installed.
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ProgramLocation.h ${CMAKE_CURRENT_LIST_DIR}/ProgramLocation.cpp)
# Starting a console program in a console window of its own (Windows).
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ConsoleStart.h ${CMAKE_CURRENT_LIST_DIR}/ConsoleStart.cpp)
# The console: interrupt requests (Ctrl+C, SIGTERM) as a Qt signal, and whether output goes to a terminal.
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/InterruptSignals.h ${CMAKE_CURRENT_LIST_DIR}/InterruptSignals.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Console.h ${CMAKE_CURRENT_LIST_DIR}/Console.cpp)
# How the window system frames a window: its frame's thickness, a position that counts as the frame's.
target_sources(zembrix_gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/WindowFrame.h ${CMAKE_CURRENT_LIST_DIR}/WindowFrame.cpp)
# Names in a folder that are no text here, which Qt's listings leave out.
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/UndecodableNames.h ${CMAKE_CURRENT_LIST_DIR}/UndecodableNames.cpp)
# An exclusive lock on a file that the system drops with the process (the compiler folders of a print run).
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/FileLock.h ${CMAKE_CURRENT_LIST_DIR}/FileLock.cpp)
# Reading and writing text files of any size a piece at a time: the line scan, the streamed copy of lines.
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/TextScan.h ${CMAKE_CURRENT_LIST_DIR}/TextScan.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TextLineWriter.h ${CMAKE_CURRENT_LIST_DIR}/TextLineWriter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FileReplace.h ${CMAKE_CURRENT_LIST_DIR}/FileReplace.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FileRangeCopy.h ${CMAKE_CURRENT_LIST_DIR}/FileRangeCopy.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LargeMemory.h ${CMAKE_CURRENT_LIST_DIR}/LargeMemory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SharedRead.h ${CMAKE_CURRENT_LIST_DIR}/SharedRead.cpp)
# The system's own sentence for an error code (Windows).
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/SystemError.h ${CMAKE_CURRENT_LIST_DIR}/SystemError.cpp)

# Files that others left: only regular ones read, within bounds; files written whole and renamed into place.
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/RegularFile.h ${CMAKE_CURRENT_LIST_DIR}/RegularFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PartFiles.h ${CMAKE_CURRENT_LIST_DIR}/PartFiles.cpp)

# An entry's kind and stamps without following links, folder names as bytes, reading a plain file only.
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/FileStat.h ${CMAKE_CURRENT_LIST_DIR}/FileStat.cpp)

# Whether two spellings of a path lead to one file (by device and file id).
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/SameFile.h ${CMAKE_CURRENT_LIST_DIR}/SameFile.cpp)
