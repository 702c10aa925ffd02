# Runs kalvo-analyze once and checks its exit status and output.
# -DPROGRAM=<file> -DARGS=<arguments separated by "|"> -DEXPECT_RC=<n> [-DEXPECT_OUT=<regex>] [-DEXPECT_ERR=<regex>]
# [-DWRITE_FILE=<file> -DWRITE_TEXT=<text>]: the text is written to the file first, "|" standing for
# a new line and "," for ";".
if(DEFINED WRITE_FILE)
  string(REPLACE "|" "\n" text "${WRITE_TEXT}")
  string(REPLACE "," ";" text "${text}")
  file(WRITE "${WRITE_FILE}" "${text}")
endif()
string(REPLACE "|" ";" args "${ARGS}")
execute_process(COMMAND "${PROGRAM}" ${args} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc STREQUAL EXPECT_RC)
  message(FATAL_ERROR "exit status ${rc}, expected ${EXPECT_RC}\nstdout:\n${out}\nstderr:\n${err}")
endif()
if(DEFINED EXPECT_OUT AND NOT out MATCHES "${EXPECT_OUT}")
  message(FATAL_ERROR "stdout does not match [${EXPECT_OUT}]:\n${out}")
endif()
if(DEFINED EXPECT_ERR AND NOT err MATCHES "${EXPECT_ERR}")
  message(FATAL_ERROR "stderr does not match [${EXPECT_ERR}]:\n${err}")
endif()
