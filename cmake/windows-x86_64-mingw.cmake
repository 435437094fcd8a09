# Cross-builds for 64-bit Windows with Debian's MinGW-w64 (posix thread model, so that the C++ standard
# library's threads, mutexes and futures exist). Used for Qt itself (scripts/build-windows-qt.sh) and for
# Zembrix (the "windows" preset). Qt for Windows is found in ZEMBRIX_WINDOWS_QT (a cache variable, or the
# environment variable of that name); the host's Qt gives the tools that run at build time (moc, uic, rcc).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(ZEMBRIX_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZEMBRIX_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZEMBRIX_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZEMBRIX_MINGW_TRIPLET}-windres)

if(NOT ZEMBRIX_WINDOWS_QT AND DEFINED ENV{ZEMBRIX_WINDOWS_QT})
    set(ZEMBRIX_WINDOWS_QT "$ENV{ZEMBRIX_WINDOWS_QT}")
endif()
set(ZEMBRIX_WINDOWS_QT "${ZEMBRIX_WINDOWS_QT}" CACHE PATH "Qt built for Windows (its install prefix)")

# Headers and libraries come from MinGW-w64's tree and the Windows Qt only; programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${ZEMBRIX_MINGW_TRIPLET})
if(ZEMBRIX_WINDOWS_QT)
    list(APPEND CMAKE_FIND_ROOT_PATH "${ZEMBRIX_WINDOWS_QT}")
    list(APPEND CMAKE_PREFIX_PATH "${ZEMBRIX_WINDOWS_QT}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The host's Qt (Debian keeps its CMake files under the multiarch folder).
set(QT_HOST_PATH /usr CACHE PATH "The host's Qt, for the tools that run at build time")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "The host Qt's CMake files")
