# Windows: what the programs need beside them, placed by the build as Qt's deployment tool would place them (that
# tool is a Windows program itself), and running them from the build folder.
#   - the MinGW-w64 run-time libraries (C++, GCC, threads), which Qt's libraries need as well;
#   - Qt's libraries, the windows platform plugin (for the program), the minimal one (the tests' platform: no
#     display needed), and the Windows styles.
# Every executable of the project lands in one folder (bin/), so placing the files there once serves them all.
# Installed (and packed by CPack): the same files without the test-only ones (Qt6Test, the minimal platform).

# A Windows program lives in a folder of its own, its libraries and plugin folders beside it: no bin/ below.
# Set for the project, not in the cache: finding Qt has already cached GNUInstallDirs' bin.
set(CMAKE_INSTALL_BINDIR .)
include(GNUInstallDirs)

if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    find_program(ZEMBRIX_WINE wine)
    if(ZEMBRIX_WINE)
        # CTest, and whatever else runs a built program, runs it through Wine (see the script).
        set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${CMAKE_BINARY_DIR}/wine-prefix)
    endif()
endif()

# Resources are compiled by the host's rcc, which compresses with zstd where it can; Qt for Windows is built
# without zstd (its resources would not link), so they are compressed with zlib.
set(CMAKE_AUTORCC_OPTIONS --no-zstd)

set(zembrix_mingw_runtime)
if(MINGW)
    foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
            OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
            message(FATAL_ERROR "The MinGW-w64 run-time library ${dll} was not found (${CMAKE_CXX_COMPILER})")
        endif()
        list(APPEND zembrix_mingw_runtime ${found})
    endforeach()
endif()

# Called once Qt's targets are known (find_package(Qt6 ...) in the top folder).
function(zembrix_windows_runtime)
    set(bin ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
    set(libraries ${zembrix_mingw_runtime} $<TARGET_FILE:Qt6::Core>)
    set(platforms)
    set(styles)
    set(test_libraries $<TARGET_FILE:Qt6::Test>)
    set(test_platforms)
    # Without a window (ZEMBRIX_CORE_ONLY) no program needs Qt Gui, Widgets or a platform plugin.
    if(NOT ZEMBRIX_CORE_ONLY)
        list(APPEND libraries $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>)
        set(platforms $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin>)
        if(TARGET Qt6::QWindowsVistaStylePlugin)
            set(styles $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin>)
        endif()
        set(test_platforms $<TARGET_FILE:Qt6::QMinimalIntegrationPlugin>)
    endif()

    set(commands COMMAND ${CMAKE_COMMAND} -E copy_if_different ${libraries} ${test_libraries} ${bin})
    if(platforms)
        list(APPEND commands
            COMMAND ${CMAKE_COMMAND} -E make_directory ${bin}/platforms ${bin}/styles
            COMMAND ${CMAKE_COMMAND} -E copy_if_different ${platforms} ${test_platforms} ${bin}/platforms)
    endif()
    if(styles)
        list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy_if_different ${styles} ${bin}/styles)
    endif()
    add_custom_target(zembrix_windows_runtime ${commands}
        COMMENT "Placing the Qt and MinGW-w64 run-time files beside the executables"
        VERBATIM)
    # Every program but the stand-in (linked statically) uses the core library: it waits for the files.
    add_dependencies(zembrix_core zembrix_windows_runtime)

    install(FILES ${libraries} DESTINATION ${CMAKE_INSTALL_BINDIR})
    if(platforms)
        install(FILES ${platforms} DESTINATION ${CMAKE_INSTALL_BINDIR}/platforms)
    endif()
    if(styles)
        install(FILES ${styles} DESTINATION ${CMAKE_INSTALL_BINDIR}/styles)
    endif()
endfunction()
