# run(RC regex-for-stdout regex-for-stderr program args...): runs the command and stops the check
# with both outputs when its exit status or an output is not the one expected.
function(run expect_rc out_re err_re)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc STREQUAL expect_rc)
    message(FATAL_ERROR "${ARGN}: exit status ${rc}, expected ${expect_rc}\nstdout:\n${out}\nstderr:\n${err}")
  endif()
  if(NOT out MATCHES "${out_re}")
    message(FATAL_ERROR "${ARGN}: stdout does not match [${out_re}]:\n${out}")
  endif()
  if(NOT err MATCHES "${err_re}")
    message(FATAL_ERROR "${ARGN}: stderr does not match [${err_re}]:\n${err}")
  endif()
endfunction()
