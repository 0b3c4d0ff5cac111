# A configure without options builds the program as it ships (as run.sh builds it): neither the tests, nor the window
# driver, nor the tests' switches are compiled into bot.
# cmake -DSOURCE=<source tree> -DBINARY=<scratch folder> -P PlainConfigure.cmake
file(REMOVE_RECURSE "${BINARY}")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${BINARY}" -G Ninja
                RESULT_VARIABLE configured OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT configured EQUAL 0)
    message(FATAL_ERROR "the plain configure failed:\n${errors}")
endif()
file(READ "${BINARY}/build.ninja" ninja)
file(REMOVE_RECURSE "${BINARY}")
string(FIND "${ninja}" "\nbuild bot/bot:" bot)
if(bot EQUAL -1)
    message(FATAL_ERROR "the plain configure does not build bot")
endif()
foreach(testOnly TestDriver.cpp KORVEX_TEST_SWITCHES KORVEX_TEST_HOOKS test_engine)
    string(FIND "${ninja}" "${testOnly}" at)
    if(NOT at EQUAL -1)
        message(FATAL_ERROR "the plain configure compiles ${testOnly}")
    endif()
endforeach()
