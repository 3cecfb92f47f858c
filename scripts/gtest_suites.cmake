# Writes a CTest file with one test per GoogleTest suite of a test
# program, from the program's own list of its tests; run after each build
# of the program (tests/CMakeLists.txt, vornic_suite_tests). The cases of a
# suite run in one process, in their order. The programs of the
# application start Qt, an application object and a web engine in every
# process, which costs several times what most of their cases do; one
# process per case would pay it for every case.
# Run as: cmake -DEXE=<program> -DOUT=<ctest file> [-DWORKDIR=<folder>]
#               [-DENVIRONMENT=<VAR=value>] [-DLABELS=<label>] -P scripts/gtest_suites.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND "${EXE}" --gtest_list_tests
                WORKING_DIRECTORY "${WORKDIR}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE listing ERROR_VARIABLE errors
                TIMEOUT 60)
if(NOT rc EQUAL 0)
  file(REMOVE "${OUT}")
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${rc}):\n${listing}${errors}")
endif()

# A suite's line starts at the margin and ends its name with a dot
# ("Saving." or "Cases/Search.  # TypeParam = ..."); its cases are
# indented below it. Anything else the program prints is passed over.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( |$)")
    list(APPEND suites "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES suites)
if(NOT suites)
  file(REMOVE "${OUT}")
  message(FATAL_ERROR "${EXE} lists no test suite:\n${listing}")
endif()

set(script "")
foreach(suite IN LISTS suites)
  # Named "Suite.*", as the filter that runs it.
  set(name "${suite}.*")
  string(APPEND script "add_test([==[${name}]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.*]==])\n")
  string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==]")
  if(ENVIRONMENT)
    string(APPEND script " ENVIRONMENT [==[${ENVIRONMENT}]==]")
  endif()
  if(LABELS)
    string(APPEND script " LABELS [==[${LABELS}]==]")
  endif()
  string(APPEND script ")\n")
endforeach()
file(WRITE "${OUT}" "${script}")
