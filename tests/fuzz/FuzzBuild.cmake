# The fuzzing build: clang's libFuzzer with the address and undefined-behaviour sanitizers. Everything is
# compiled with coverage for the fuzzer; only the fuzzers (fuzz_<reader>) and what they link are built, the
# windows, the tests and the benchmarks are left out.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ZEMBRIX_FUZZ needs clang as the C++ compiler (CXX=clang++), not ${CMAKE_CXX_COMPILER_ID}")
endif()

set(zembrix_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_compile_options(-fsanitize=fuzzer-no-link ${zembrix_sanitizers})
add_link_options(${zembrix_sanitizers})

# The library targets are defined as usual; nothing of them is built unless a fuzzer links it.
add_subdirectory(src EXCLUDE_FROM_ALL)
add_subdirectory(tests/fuzz)
