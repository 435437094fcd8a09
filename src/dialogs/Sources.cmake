# Files of dialogs/: core logic into zembrix_core, windows and handlers into zembrix_gui.
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ShellDialogs.h ${CMAKE_CURRENT_LIST_DIR}/ShellDialogs.cpp)
target_sources(zembrix_gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/FormDialog.h ${CMAKE_CURRENT_LIST_DIR}/FormDialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OptionsDialog01.h ${CMAKE_CURRENT_LIST_DIR}/OptionsDialog01.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OptionsDialog01.ui
    ${CMAKE_CURRENT_LIST_DIR}/AboutTexts.h
    ${CMAKE_CURRENT_LIST_DIR}/AboutBox01.h ${CMAKE_CURRENT_LIST_DIR}/AboutBox01.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AboutBox01.ui)
