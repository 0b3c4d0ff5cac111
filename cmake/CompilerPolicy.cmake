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
endif()
