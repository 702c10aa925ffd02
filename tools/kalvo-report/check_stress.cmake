# The stress report of the demo database's stress test: every stage in the ST table and among the
# complexes, and stages left out absent with nothing else missing.
# -DPROGRAM=<kalvo-report> -DDEMO=<kalvo-db> -DDIR=<scratch folder>
function(run)
  cmake_parse_arguments(ARG "" "RC;OUT" "COMMAND" ${ARGN})
  execute_process(COMMAND ${ARG_COMMAND} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc STREQUAL ARG_RC)
    message(FATAL_ERROR "${ARG_COMMAND}: exit status ${rc}, expected ${ARG_RC}\nstdout:\n${out}\nstderr:\n${err}")
  endif()
  set(${ARG_OUT} "${out}${err}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
set(db ${DIR}/demo.fdb)
run(COMMAND ${DEMO} --ini ${DIR}/kalvo-db.ini demo ${db} RC 0 OUT demo)

run(COMMAND ${PROGRAM} stress --db ${db} --exam 2 --ini ${DIR}/kalvo.ini -o ${DIR}/stress.pdf RC 0 OUT all)
foreach(expected "stages: 6, printed: 1 2 3 4 5 6\n" "trends: yes\n" "st table: 6 columns in 1 blocks, stages: 1 2 3 4 5 6\n"
                 "complex rows: [0-9]+, stages:[ |]*1[ |]+2[ |]+3[ |]+4[ |]+5[ |]+6\n" "pages: [2-9]\n")
  if(NOT all MATCHES "${expected}")
    message(FATAL_ERROR "stress report lacks [${expected}]:\n${all}")
  endif()
endforeach()

run(COMMAND ${PROGRAM} stress --db ${db} --exam 2 --skip 2,3,4 --ini ${DIR}/kalvo.ini -o ${DIR}/skip.pdf RC 0 OUT skip)
foreach(expected "printed: 1 5 6\n" "trends: yes\n" "st table: 3 columns in 1 blocks, stages: 1 5 6\n"
                 "complex rows: 1, stages: 1 5 6\n")
  if(NOT skip MATCHES "${expected}")
    message(FATAL_ERROR "stress report with stages left out lacks [${expected}]:\n${skip}")
  endif()
endforeach()
run(COMMAND ${PROGRAM} stress --db ${db} --exam 1 --ini ${DIR}/kalvo.ini -o ${DIR}/rest.pdf RC 1 OUT rest)
if(NOT rest MATCHES "is not a stress test")
  message(FATAL_ERROR "a resting examination:\n${rest}")
endif()

find_program(PDFTOTEXT pdftotext)
if(PDFTOTEXT)
  run(COMMAND ${PDFTOTEXT} ${DIR}/stress.pdf - RC 0 OUT text)
  foreach(expected "Велоэргометрическая проба" "Заключение" "ЭКГ исх\\." "Восстановление" "150 Вт")
    if(NOT text MATCHES "${expected}")
      message(FATAL_ERROR "the stress report's text lacks [${expected}]:\n${text}")
    endif()
  endforeach()
endif()
