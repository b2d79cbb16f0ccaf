# Writes the CTest tests of a GoogleTest suite, one for each of its fixtures,
# after the suite is built (talvik_add_fixture_tests in TalvikTargets.cmake):
#   cmake -DSUITE=<binary> -DOUTPUT=<file> -DENVIRONMENT=<list> -P AddFixtureTests.cmake
# A failing fixture's output names the case that failed.
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${SUITE} --gtest_list_tests
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${SUITE} could not list its tests (${status}):\n${errors}")
endif()

get_filename_component(directory "${SUITE}" DIRECTORY)
set(tests "")
set(fixture "")
# A fixture with more cases starts earlier and may run longer: five minutes
# and ten seconds a case.
macro(add_fixture)
  if(NOT fixture STREQUAL "")
    math(EXPR timeout "300 + 10 * ${cases}")
    string(APPEND tests
      "add_test([==[${fixture}]==] [==[${SUITE}]==] [==[--gtest_filter=${fixture}.*]==])\n"
      "set_tests_properties([==[${fixture}]==] PROPERTIES WORKING_DIRECTORY [==[${directory}]==]"
      " ENVIRONMENT [==[${ENVIRONMENT}]==] COST ${cases} TIMEOUT ${timeout})\n")
  endif()
endmacro()

# A fixture's line starts in the first column ("Fixture." or "Prefix/Fixture/0.",
# perhaps followed by a comment); its cases' lines are indented. Brackets,
# semicolons and backslashes (in parameter comments) would split the lines wrongly.
string(REGEX REPLACE "[][;\\]" " " listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.")
    add_fixture()
    set(fixture "${CMAKE_MATCH_1}")
    set(cases 0)
  elseif(line MATCHES "^  [^ ]" AND NOT fixture STREQUAL "")
    math(EXPR cases "${cases} + 1")
  endif()
endforeach()
add_fixture()
if(tests STREQUAL "")
  message(FATAL_ERROR "${SUITE} lists no tests")
endif()
file(WRITE "${OUTPUT}" "${tests}")
