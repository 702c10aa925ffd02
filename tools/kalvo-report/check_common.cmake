# What the report tool's check scripts share: running a program with its exit status checked, and
# texts that must match every pattern.

# run(COMMAND <program and arguments> RC <expected exit status> OUT <variable>): fails with the
# program's output unless it exits with RC; the variable receives its stdout and stderr.
function(run)
  cmake_parse_arguments(ARG "" "RC;OUT" "COMMAND" ${ARGN})
  execute_process(COMMAND ${ARG_COMMAND} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc STREQUAL ARG_RC)
    message(FATAL_ERROR "${ARG_COMMAND}: exit status ${rc}, expected ${ARG_RC}\nstdout:\n${out}\nstderr:\n${err}")
  endif()
  set(${ARG_OUT} "${out}${err}" PARENT_SCOPE)
endfunction()

# expect_all(<text> <what> <pattern>...): fails saying which pattern <what> lacks unless the text
# matches every one.
function(expect_all text what)
  # Each pattern by its argument, since a list would split one with an unmatched bracket wrongly.
  math(EXPR last "${ARGC} - 1")
  foreach(i RANGE 2 ${last})
    if(NOT text MATCHES "${ARGV${i}}")
      message(FATAL_ERROR "${what} lacks [${ARGV${i}}]:\n${text}")
    endif()
  endforeach()
endfunction()

# A new empty scratch folder.
function(fresh_dir dir)
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir})
endfunction()
