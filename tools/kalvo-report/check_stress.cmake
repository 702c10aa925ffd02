# The stress report of the demo database's stress test: every stage in the ST table and among the
# complexes, and stages left out absent with nothing else missing.
# -DPROGRAM=<kalvo-report> -DDEMO=<kalvo-db> -DDIR=<scratch folder>
include(${CMAKE_CURRENT_LIST_DIR}/check_common.cmake)

fresh_dir(${DIR})
set(db ${DIR}/demo.fdb)
run(COMMAND ${DEMO} --ini ${DIR}/kalvo-db.ini demo ${db} RC 0 OUT demo)

run(COMMAND ${PROGRAM} stress --db ${db} --exam 2 --ini ${DIR}/kalvo.ini -o ${DIR}/stress.pdf RC 0 OUT all)
expect_all("${all}" "stress report" "stages: 6, printed: 1 2 3 4 5 6\n" "trends: yes\n"
           "st table: 6 columns in 1 blocks, stages: 1 2 3 4 5 6\n"
           "complex rows: [0-9]+, stages:[ |]*1[ |]+2[ |]+3[ |]+4[ |]+5[ |]+6\n" "pages: [2-9]\n")

run(COMMAND ${PROGRAM} stress --db ${db} --exam 2 --skip 2,3,4 --ini ${DIR}/kalvo.ini -o ${DIR}/skip.pdf RC 0 OUT skip)
expect_all("${skip}" "stress report with stages left out" "printed: 1 5 6\n" "trends: yes\n"
           "st table: 3 columns in 1 blocks, stages: 1 5 6\n" "complex rows: 1, stages: 1 5 6\n")
run(COMMAND ${PROGRAM} stress --db ${db} --exam 1 --ini ${DIR}/kalvo.ini -o ${DIR}/rest.pdf RC 1 OUT rest)
if(NOT rest MATCHES "is not a stress test")
  message(FATAL_ERROR "a resting examination:\n${rest}")
endif()

find_program(PDFTOTEXT pdftotext)
if(PDFTOTEXT)
  run(COMMAND ${PDFTOTEXT} ${DIR}/stress.pdf - RC 0 OUT text)
  expect_all("${text}" "the stress report's text" "Велоэргометрическая проба" "Заключение" "ЭКГ исх\\."
             "Восстановление" "150 Вт")
endif()
