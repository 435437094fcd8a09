# Files of app/: the settings logic into zembrix_core, the main window into zembrix_gui.
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Settings.h ${CMAKE_CURRENT_LIST_DIR}/Settings.cpp)
