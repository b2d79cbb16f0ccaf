# Writes the CTest tests of a GoogleTest suite, one for each of its fixtures,
# after the suite is built (talvik_add_fixture_tests in TalvikTargets.cmake):
#   cmake -DSUITE=<binary> -DOUTPUT=<file> -DENVIRONMENT=<list> -P AddFixtureTests.cmake
# A failing fixture's output names the test that failed.
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${SUITE} --gtest_list_tests
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${SUITE} could not list its tests (${status}):\n${errors}")
endif()

# A fixture's line starts in the first column ("Fixture." or "Prefix/Fixture/0.",
# perhaps followed by a comment); its tests' lines are indented.
string(REGEX MATCHALL "(^|\n)[^ \n#][^ \n]*\\." lines "${listing}")
get_filename_component(directory "${SUITE}" DIRECTORY)
set(tests "")
foreach(line IN LISTS lines)
  string(STRIP "${line}" line)
  string(REGEX REPLACE "\\.$" "" fixture "${line}")
  string(APPEND tests
    "add_test([==[${fixture}]==] [==[${SUITE}]==] [==[--gtest_filter=${fixture}.*]==])\n"
    "set_tests_properties([==[${fixture}]==] PROPERTIES WORKING_DIRECTORY [==[${directory}]==]"
    " ENVIRONMENT [==[${ENVIRONMENT}]==])\n")
endforeach()
if(tests STREQUAL "")
  message(FATAL_ERROR "${SUITE} lists no tests")
endif()
file(WRITE "${OUTPUT}" "${tests}")
