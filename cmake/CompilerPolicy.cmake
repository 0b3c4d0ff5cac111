# One INTERFACE target carries the compiler policy; every target of ours links it.
add_library(korvex_policy INTERFACE)
target_compile_options(korvex_policy INTERFACE
    -Wall -Wextra -Wpedantic -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual)
target_compile_definitions(korvex_policy INTERFACE
    QT_NO_CAST_FROM_ASCII QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
if(KORVEX_WERROR)
    target_compile_options(korvex_policy INTERFACE -Werror)
endif()
if(KORVEX_SANITIZE)
    target_compile_options(korvex_policy INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(korvex_policy INTERFACE -fsanitize=address,undefined)
    # Test programs start once per test: as position-dependent executables they skip the millions of run-time
    # relocations the sanitizers' metadata needs, which were most of a short test's time.
    target_link_options(korvex_policy INTERFACE $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()
# lld links the large test programs several times faster than the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld KORVEX_HAVE_LLD)
if(KORVEX_HAVE_LLD)
    target_link_options(korvex_policy INTERFACE -fuse-ld=lld)
endif()
