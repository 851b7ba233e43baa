# Shared build conventions: warnings as errors, optional sanitizers, one static library per folder
# and GoogleTest executables discovered by CTest.

add_compile_options(-Wall -Wextra -Wpedantic -Werror -Wno-error=deprecated-declarations)
# Source paths in the code (__FILE__, in every assertion) are written from the checkout's root, so
# that a compile in one checkout is the same as in another and the compiler cache serves both.
add_compile_options("-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=")
# GCC's warnings from its optimiser's flow analysis change with the optimisation level, the inlining
# and the compiler's version, and are false alarms often enough (a value read only behind its own
# flag, a copy whose length the optimiser cannot bound) that a newcomer's first build must not stop
# at one: they are shown, never fatal.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-error=maybe-uninitialized -Wno-error=restrict -Wno-error=array-bounds
                      -Wno-error=stringop-overflow -Wno-error=stringop-overread -Wno-error=dangling-pointer
                      -Wno-error=format-truncation)
endif()

# Each library and program compiles its sources in batches, eight to a compile: the headers they
# share (Qt's, the standard library's, the JSON library's) are read and their templates made once a
# batch instead of once a source, which halves what a build costs. Names private to a source (an
# anonymous namespace, a static function) must therefore differ between the sources of one target.
option(TSM_UNITY "Compile the sources of each library and program in batches" ON)
set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
if(TSM_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # A type of a source's anonymous namespace used by another type of that source is no fault in a
  # batch, where the source is no longer the main file.
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endif()

if(TSM_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # Linked position dependent, a program has none of its own addresses for the loader to relocate
  # as it starts. Under the sanitizers those are millions (their records of every global and every
  # check), which cost each start of a test or of the stand-in more than half its time.
  string(APPEND CMAKE_EXE_LINKER_FLAGS " -no-pie")
endif()

if(TSM_FUZZ)
  # Coverage feedback for libFuzzer from every library a target links; the targets add its main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# tsm_library(<target> SOURCES ... DEPS ...): one static library with the repository root on the
# include path, so headers are included as "common/fs.h".
function(tsm_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${TSM_UNITY})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${A_DEPS})
endfunction()

# tsm_tests(<target> SOURCES ... DEPS ... [LABELS ...] [TIMEOUT s] [OWN_MAIN] [SLOW pattern ...]
#           [GROUPED]): a GoogleTest executable whose cases CTest runs one by one (each in its own
# process). OWN_MAIN is for tests that bring their own main (Qt tests create the application object
# first). The cases that match a SLOW pattern (a GoogleTest filter such as Suite.*) get the label
# `slow` and the TIMEOUT; with SLOW, the others keep the default limit.
# GROUPED is for programs whose every case builds a whole window: starting the program costs about
# as much as a case, so the cases of a suite share processes, at most TSM_CASES_PER_PROCESS in each,
# and the program's main resets between cases what a case may leave behind. CTest then names a test
# after its suite (`Suite`, or `Suite[2/5]` for one group of a larger suite); the program runs one
# case with --gtest_filter. SLOW patterns of a GROUPED program are whole suites (`Suite.*`).
set(TSM_CASES_PER_PROCESS 20)
function(tsm_tests name)
  if(NOT TSM_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "OWN_MAIN;GROUPED" "TIMEOUT" "SOURCES;DEPS;LABELS;SLOW" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${TSM_UNITY})
  target_link_libraries(${name} PRIVATE ${A_DEPS} tsm_test_support tsm_test_sanitizer_options GTest::gtest GTest::gmock)
  if(NOT A_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  if(A_GROUPED)
    set(slow_suites ${A_SLOW})
    list(TRANSFORM slow_suites REPLACE "\\.\\*$" "")
    set(groups_include "${CMAKE_CURRENT_BINARY_DIR}/${name}_groups_include.cmake")
    file(GENERATE OUTPUT "${groups_include}" CONTENT
"set(PROGRAM [=[$<TARGET_FILE:${name}>]=])
set(OUT [=[${CMAKE_CURRENT_BINARY_DIR}/${name}_groups.cmake]=])
set(NAME [=[${name}]=])
set(MAX ${TSM_CASES_PER_PROCESS})
set(SLOW [=[${slow_suites}]=])
set(SLOW_TIMEOUT ${A_TIMEOUT})
set(LABELS [=[${A_LABELS}]=])
set(DIR [=[${CMAKE_CURRENT_BINARY_DIR}]=])
set(CASE_TIMEOUT 60)
include([=[${PROJECT_SOURCE_DIR}/cmake/test_groups.cmake]=])
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${groups_include}")
    return()
  endif()
  set(filter)
  if(A_SLOW)
    list(JOIN A_SLOW ":" slow)
    gtest_discover_tests(${name} TEST_FILTER "${slow}"
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS "${A_LABELS};slow")
    set(filter TEST_FILTER "-${slow}")
    set(A_TIMEOUT 120)
  endif()
  gtest_discover_tests(${name} ${filter}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      TIMEOUT ${A_TIMEOUT}
      LABELS "${A_LABELS}")
endfunction()

# The interpreter of the build-time data converters: Debian's own, which has the python3-jieba
# package they read (a python3 earlier on PATH may lack it).
set(TSM_DATA_PYTHON /usr/bin/python3)

# tsm_embed(<target> <name> <file>): links the bytes of <file>, which may be made during the build,
# into <target> between the symbols `tsm_blob_<name>` and `tsm_blob_<name>_end` (16-byte aligned,
# read-only). Declare them as `extern "C" const unsigned char tsm_blob_<name>[];`.
function(tsm_embed target name file)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/embed_${name}.cpp")
  add_custom_command(OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -DIN=${file} -DOUT=${out} -DNAME=${name}
            -P "${PROJECT_SOURCE_DIR}/cmake/embed.cmake"
    DEPENDS "${file}" "${PROJECT_SOURCE_DIR}/cmake/embed.cmake"
    COMMENT "Embedding ${name}" VERBATIM)
  target_sources(${target} PRIVATE "${out}")
endfunction()

# tsm_plain_compile(<target>): compiles <target> without the sanitizers and without optimisation or
# debug information, for code that is only compiled to show it still compiles.
function(tsm_plain_compile target)
  get_target_property(options ${target} COMPILE_OPTIONS)
  if(options)
    list(FILTER options EXCLUDE REGEX "^-fsanitize|^-fno-sanitize|^-fno-omit-frame-pointer")
    set_target_properties(${target} PROPERTIES COMPILE_OPTIONS "${options}")
  endif()
  target_compile_options(${target} PRIVATE -O0 -g0)
endfunction()
