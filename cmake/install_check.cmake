# cmake -DBUILD=<build folder> -P install_check.cmake: installs the build into a temporary prefix,
# checks that the companion `tessomar` sits beside `tessomar-desktop` and answers `--json version`,
# and removes the prefix again.
if(NOT BUILD)
  message(FATAL_ERROR "BUILD is not set")
endif()
set(tmp "$ENV{TMPDIR}")
if(NOT tmp)
  set(tmp "/tmp")
endif()
string(RANDOM LENGTH 12 suffix)
set(prefix "${tmp}/tsm-install-${suffix}")

execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${prefix}"
                RESULT_VARIABLE install_status OUTPUT_QUIET ERROR_VARIABLE install_errors)
set(failure)
if(NOT install_status EQUAL 0)
  set(failure "the install failed: ${install_errors}")
elseif(NOT EXISTS "${prefix}/bin/tessomar-desktop")
  set(failure "no bin/tessomar-desktop under the prefix")
elseif(NOT EXISTS "${prefix}/bin/tessomar")
  set(failure "no companion bin/tessomar beside bin/tessomar-desktop")
else()
  execute_process(COMMAND "${prefix}/bin/tessomar" --json version
                  RESULT_VARIABLE run_status OUTPUT_VARIABLE answer ERROR_VARIABLE run_errors)
  if(NOT run_status EQUAL 0 OR NOT answer MATCHES "\"name\": *\"tessomar\"")
    set(failure "the installed companion did not answer its version (${run_status}): ${answer}${run_errors}")
  endif()
endif()
file(REMOVE_RECURSE "${prefix}")
if(failure)
  message(FATAL_ERROR "${failure}")
endif()
