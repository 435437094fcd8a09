target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/DialogSeam.h ${CMAKE_CURRENT_LIST_DIR}/DialogSeam.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FileError.h
    ${CMAKE_CURRENT_LIST_DIR}/FileSystem.h ${CMAKE_CURRENT_LIST_DIR}/FileSystem.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HandlerGuard.h)
target_sources(zembrix_gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Cursors.h ${CMAKE_CURRENT_LIST_DIR}/Cursors.cpp)
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/SortedListModel.h ${CMAKE_CURRENT_LIST_DIR}/SortedListModel.cpp)
target_sources(zembrix_gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ListBox.h ${CMAKE_CURRENT_LIST_DIR}/ListBox.cpp)
target_sources(zembrix_gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/QtDialogSeam.h ${CMAKE_CURRENT_LIST_DIR}/QtDialogSeam.cpp)
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/OpenDialog.h ${CMAKE_CURRENT_LIST_DIR}/OpenDialog.cpp)
target_sources(zembrix_gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Fonts.h ${CMAKE_CURRENT_LIST_DIR}/Fonts.cpp)
