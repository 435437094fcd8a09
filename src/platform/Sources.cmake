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
    ${CMAKE_CURRENT_LIST_DIR}/QtDialogSeam.h ${CMAKE_CURRENT_LIST_DIR}/QtDialogSeam.cpp)
# Further files, one block each (blocks from parallel work merge side by side).
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/StringList.h ${CMAKE_CURRENT_LIST_DIR}/StringList.cpp)
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/TextLines.h ${CMAKE_CURRENT_LIST_DIR}/TextLines.cpp)
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/CompilerProcess.h ${CMAKE_CURRENT_LIST_DIR}/CompilerProcess.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FileIdentity.h ${CMAKE_CURRENT_LIST_DIR}/FileIdentity.cpp)
    ${CMAKE_CURRENT_LIST_DIR}/WindowsProgram.h ${CMAKE_CURRENT_LIST_DIR}/WindowsProgram.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Wine.h ${CMAKE_CURRENT_LIST_DIR}/Wine.cpp)
