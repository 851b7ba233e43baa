# Run by CTest (through the directory's test include files) before the tests of a GoogleTest program
# whose cases share processes: lists the program's cases and declares one test per group of them,
# the cases of one suite in groups of at most MAX, each group run as one process.
#   PROGRAM  the test program          OUT      the file of declarations, remade when the program is newer
#   NAME     the program's test name   MAX      cases per process
#   SLOW     suites that run alone, labelled slow, with SLOW_TIMEOUT seconds
#   LABELS   labels of every group     DIR      the working folder
#   CASE_TIMEOUT  seconds a case may take on a loaded machine (a group gets this per case)

cmake_policy(VERSION 3.25)

if(EXISTS "${OUT}" AND NOT "${PROGRAM}" IS_NEWER_THAN "${OUT}")
  include("${OUT}")
  return()
endif()

if(NOT EXISTS "${PROGRAM}")
  add_test("${NAME}_NOT_BUILT" "${NAME}_NOT_BUILT")
  return()
endif()

execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
                WORKING_DIRECTORY "${DIR}"
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status
                TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} could not list its tests (${status}):\n${errors}")
endif()

# The listing: a suite per unindented line ("Suite." or "Prefix/Suite."), its cases indented below,
# each possibly followed by a comment naming its parameter.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(cases_${suite})
  elseif(line MATCHES "^  ([^ ]+)")
    list(APPEND cases_${suite} "${CMAKE_MATCH_1}")
  endif()
endforeach()

set(body "")
foreach(suite IN LISTS suites)
  list(LENGTH cases_${suite} count)
  if(count EQUAL 0)
    continue()
  endif()
  set(labels "${LABELS}")
  set(max ${MAX})
  if(suite IN_LIST SLOW)
    list(APPEND labels slow)
    set(max 1000000)
  endif()
  math(EXPR groups "(${count} + ${max} - 1) / ${max}")
  math(EXPR per_group "(${count} + ${groups} - 1) / ${groups}")
  set(index 0)
  set(group 1)
  while(index LESS count)
    list(SUBLIST cases_${suite} ${index} ${per_group} part)
    list(LENGTH part in_part)
    math(EXPR index "${index} + ${in_part}")
    if(groups EQUAL 1)
      set(test_name "${suite}")
      set(filter "${suite}.*")
    else()
      set(test_name "${suite}[${group}/${groups}]")
      list(TRANSFORM part PREPEND "${suite}.")
      list(JOIN part ":" filter)
    endif()
    if(suite IN_LIST SLOW)
      set(timeout ${SLOW_TIMEOUT})
    else()
      math(EXPR timeout "${CASE_TIMEOUT} * ${in_part} + 120")
    endif()
    string(APPEND body "add_test([=[${test_name}]=] [=[${PROGRAM}]=] [=[--gtest_filter=${filter}]=])\n"
                       "set_tests_properties([=[${test_name}]=] PROPERTIES WORKING_DIRECTORY [=[${DIR}]=]"
                       " TIMEOUT ${timeout} LABELS [=[${labels}]=])\n")
    math(EXPR group "${group} + 1")
  endwhile()
endforeach()
file(WRITE "${OUT}" "${body}")
include("${OUT}")
