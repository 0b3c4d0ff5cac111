# Writes OUT, a header naming the commit of SOURCE that a benchmark binary measures, with "+changes" when the work tree
# differs from it. Run at every build; the header is replaced only when its text changes, so nothing rebuilds for it.
execute_process(COMMAND git -C "${SOURCE}" rev-parse --short=9 HEAD
                OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
if(failed OR commit STREQUAL "")
    set(commit "unknown")
else()
    execute_process(COMMAND git -C "${SOURCE}" status --porcelain --untracked-files=no
                    OUTPUT_VARIABLE changes OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT changes STREQUAL "")
        string(APPEND commit "+changes")
    endif()
endif()
file(WRITE "${OUT}.new" "#pragma once\n// Written by bench/BenchCommit.cmake at build time.\n"
                        "inline constexpr const char* KorvexBenchCommit = \"${commit}\";\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUT}.new" "${OUT}")
file(REMOVE "${OUT}.new")
