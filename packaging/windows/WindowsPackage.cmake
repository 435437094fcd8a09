# Zembrix for Windows: the program with its icon and version, installed with Qt's files beside it (see
# cmake/WindowsBuild.cmake), packed by CPack as an installer (NSIS) and as a portable copy (ZIP).
#   Zembrix-<version>-win64.exe  installs zembrix.exe and zembrix-cli.exe under Program Files, with a Start-menu
#                                entry and an uninstaller. The installed copy keeps its settings and error logs
#                                in the user's AppData folder: it knows it is installed by the uninstaller beside
#                                it.
#   Zembrix-<version>-win64.zip  the portable copy: unpacked anywhere, it keeps everything beside the executable.

# The icon file, made from the same pictures as the installed icon on Linux.
set(ZEMBRIX_ICO ${CMAKE_CURRENT_BINARY_DIR}/zembrix.ico)
set(ico_pictures)
set(ico_files)
foreach(size ${icon_sizes})
    list(APPEND ico_pictures ${size}:${CMAKE_CURRENT_SOURCE_DIR}/icons/${size}.png)
    list(APPEND ico_files ${CMAKE_CURRENT_SOURCE_DIR}/icons/${size}.png)
endforeach()
add_custom_command(OUTPUT ${ZEMBRIX_ICO}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/make-ico.sh ${ZEMBRIX_ICO} ${ico_pictures}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/windows/make-ico.sh ${ico_files}
    COMMENT "Making the program's Windows icon"
    VERBATIM)
add_custom_target(zembrix_icon DEPENDS ${ZEMBRIX_ICO})
configure_file(windows/zembrix.rc.in zembrix.rc @ONLY)
# The program is defined in another folder: the icon is made before it is compiled (the target's dependency), and
# the resources are compiled again when the icon changes (the property, set where the program is defined).
add_dependencies(zembrix zembrix_icon)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/zembrix.rc TARGET_DIRECTORY zembrix
    PROPERTIES OBJECT_DEPENDS ${ZEMBRIX_ICO})
target_sources(zembrix PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/zembrix.rc)
# A windowed program: no console window opens beside it.
set_target_properties(zembrix PROPERTIES WIN32_EXECUTABLE ON)

# The uninstaller's name ties the installer to the program's test for an installed copy.
set(ZEMBRIX_UNINSTALLER_NAME Uninstall)
target_compile_definitions(zembrix_core PRIVATE ZEMBRIX_UNINSTALLER="${ZEMBRIX_UNINSTALLER_NAME}.exe")

install(TARGETS zembrix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The batch command, a console program, beside the window: it shares the window's Qt files, and an installed copy
# of it finds its settings in AppData as the window does (by the same uninstaller).
install(TARGETS zembrix_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_PACKAGE_NAME Zembrix)
set(CPACK_PACKAGE_VENDOR "The Zembrix team")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "compile ebook packages in bulk")
set(CPACK_SYSTEM_NAME win64)
set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Zembrix)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Zembrix)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/copyright)
set(CPACK_STRIP_FILES ON)
# The Start-menu entry: the program, under its own name.
set(CPACK_PACKAGE_EXECUTABLES zembrix Zembrix)

# NSIS's default installer is a 32-bit program; this one is a 64-bit one, as the program it installs. (Given as
# a line of the script: CPack splits a makensis argument holding a blank into pieces.)
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_PACKAGE_NAME Zembrix)
set(CPACK_NSIS_DISPLAY_NAME Zembrix)
set(CPACK_NSIS_UNINSTALL_NAME ${ZEMBRIX_UNINSTALLER_NAME})
set(CPACK_NSIS_MUI_ICON ${ZEMBRIX_ICO})
set(CPACK_NSIS_MUI_UNIICON ${ZEMBRIX_ICO})
set(CPACK_NSIS_INSTALLED_ICON_NAME zembrix.exe)
set(CPACK_NSIS_URL_INFO_ABOUT ${ZEMBRIX_HOMEPAGE})
set(CPACK_NSIS_CONTACT "team@zembrix.example")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MODIFY_PATH OFF)
include(CPack)
