# Files of app/: the settings logic into zembrix_core, the main window into zembrix_gui. The main window's
# handlers are split by command group (Unit1<Group>.cpp) so that each group reads on its own.
target_sources(zembrix_gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Unit1.h ${CMAKE_CURRENT_LIST_DIR}/Unit1.cpp ${CMAKE_CURRENT_LIST_DIR}/Unit1.ui
    ${CMAKE_CURRENT_LIST_DIR}/Unit1Queue.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Unit1PrintRun.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Unit1Logs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Unit1Dialogs.cpp)
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Settings.h ${CMAKE_CURRENT_LIST_DIR}/Settings.cpp)
# Dropping files and folders onto the package list.
target_sources(zembrix_gui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Unit1Drop.cpp)
# The main window on the desktop: a notification when a print run ends.
target_sources(zembrix_gui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Unit1Desktop.cpp)

# The main window's queue journal.
target_sources(zembrix_gui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Unit1Journal.cpp)
