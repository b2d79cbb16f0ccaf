# The fixture list written for a suite whose listing has typed and parameterised
# fixtures and parameter comments with brackets, semicolons and a trailing
# backslash: every fixture is there, with its number of cases.
#   cmake -DSCRIPT=<AddFixtureTests.cmake> -DWORK=<scratch directory> -P FixtureListingTest.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/listing.txt"
  "Plain.\n"
  "  First\n"
  "  Second  # GetParam() = \"dir\\\\\"\n"
  "Typed/0.  # TypeParam = std::map<int; int>\n"
  "  Only  # GetParam() = [a; b]\n"
  "Values/Param.\n"
  "  Case/0  # GetParam() = C:\\\n"
  "  Case/1  # GetParam() = ]\n"
  "Last.\n"
  "  One\n")
file(WRITE "${WORK}/suite" "#!/bin/sh\ncat '${WORK}/listing.txt'\n")
file(CHMOD "${WORK}/suite" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
execute_process(COMMAND ${CMAKE_COMMAND} -DSUITE=${WORK}/suite -DOUTPUT=${WORK}/tests.cmake -DENVIRONMENT=A=1
                        -P ${SCRIPT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the fixture list could not be written (${status})")
endif()
file(READ "${WORK}/tests.cmake" written)
string(REGEX MATCHALL "add_test\\(\\[==\\[[^]]*" found "${written}")
string(REGEX MATCHALL "COST [0-9]+" costs "${written}")
set(expected "add_test([==[Plain;add_test([==[Typed/0;add_test([==[Values/Param;add_test([==[Last")
if(NOT found STREQUAL expected OR NOT costs STREQUAL "COST 2;COST 1;COST 2;COST 1")
  message(FATAL_ERROR "wrong fixture list:\n${written}")
endif()
