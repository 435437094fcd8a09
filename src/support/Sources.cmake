# Files of support/: core logic into zembrix_core, windows and handlers into zembrix_gui.
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/DialogPlacement.h ${CMAKE_CURRENT_LIST_DIR}/DialogPlacement.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FileSearch.h ${CMAKE_CURRENT_LIST_DIR}/FileSearch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/IntParse.h ${CMAKE_CURRENT_LIST_DIR}/IntParse.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProcessRunner.h ${CMAKE_CURRENT_LIST_DIR}/ProcessRunner.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PackageName.h ${CMAKE_CURRENT_LIST_DIR}/PackageName.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SearchText.h ${CMAKE_CURRENT_LIST_DIR}/SearchText.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SettingsVars.h
    ${CMAKE_CURRENT_LIST_DIR}/TextSearchCore.h)
target_sources(zembrix_gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/DialogCentring.h ${CMAKE_CURRENT_LIST_DIR}/DialogCentring.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FormPosition.h ${CMAKE_CURRENT_LIST_DIR}/FormPosition.cpp)
# Bringing a window back within reach of the user.
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/OnScreen.h ${CMAKE_CURRENT_LIST_DIR}/OnScreen.cpp)

# The window bounds as the settings file stores them (read without a window, so the fuzzers reach them).
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/FormBounds.h ${CMAKE_CURRENT_LIST_DIR}/FormBounds.cpp)
