# xxHash (Debian: libxxhash-dev), for the content hashes of the input ledger. It is used from its header alone
# (XXH_INLINE_ALL): nothing is linked. A cross build for Windows finds no xxHash among MinGW-w64's headers; it takes
# the host's header instead, copied into a folder of its own so that no other host header comes along with it.
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND AND NOT CMAKE_CROSSCOMPILING)
    pkg_check_modules(ZEMBRIX_XXHASH_PC QUIET libxxhash)
endif()
find_path(ZEMBRIX_XXHASH_INCLUDE_DIR xxhash.h HINTS ${ZEMBRIX_XXHASH_PC_INCLUDE_DIRS})
if(NOT ZEMBRIX_XXHASH_INCLUDE_DIR AND CMAKE_CROSSCOMPILING)
    find_path(ZEMBRIX_XXHASH_HOST_INCLUDE_DIR xxhash.h NO_CMAKE_FIND_ROOT_PATH)
    if(ZEMBRIX_XXHASH_HOST_INCLUDE_DIR)
        file(COPY ${ZEMBRIX_XXHASH_HOST_INCLUDE_DIR}/xxhash.h DESTINATION ${CMAKE_BINARY_DIR}/xxhash-include)
        set(ZEMBRIX_XXHASH_INCLUDE_DIR ${CMAKE_BINARY_DIR}/xxhash-include CACHE PATH "xxhash.h's folder" FORCE)
    endif()
endif()
if(NOT ZEMBRIX_XXHASH_INCLUDE_DIR)
    message(FATAL_ERROR "xxhash.h was not found: install libxxhash-dev (or set ZEMBRIX_XXHASH_INCLUDE_DIR)")
endif()
