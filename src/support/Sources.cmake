# Files of support/: core logic into zembrix_core, windows and handlers into zembrix_gui.
target_sources(zembrix_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/DialogPlacement.h ${CMAKE_CURRENT_LIST_DIR}/DialogPlacement.cpp)
target_sources(zembrix_gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/DialogCentring.h ${CMAKE_CURRENT_LIST_DIR}/DialogCentring.cpp)
