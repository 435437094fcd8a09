target_sources(zembrix_gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/HotLabel.h ${CMAKE_CURRENT_LIST_DIR}/HotLabel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TitleBox.h ${CMAKE_CURRENT_LIST_DIR}/TitleBox.cpp)
