# The stress report of the demo database's stress test: every stage in the ST table and among the
# complexes, stages left out absent with nothing else missing, and a 60-line conclusion given on
# the command line printed whole.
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

# A conclusion of 60 lines, the last one long enough to wrap: every line on the pages.
set(conclusion "")
foreach(i RANGE 1 60)
  string(APPEND conclusion "Строка${i} заключения: сегмент ST без смещений")
  if(i EQUAL 60)
    foreach(w RANGE 1 40)
      string(APPEND conclusion " длинная${w}")
    endforeach()
  endif()
  string(APPEND conclusion "\n")
endforeach()
file(WRITE ${DIR}/conclusion.txt "${conclusion}")
run(COMMAND ${PROGRAM} stress --db ${db} --exam 2 --conclusion ${DIR}/conclusion.txt --ini ${DIR}/kalvo.ini
            -o ${DIR}/long.pdf RC 0 OUT long)
expect_all("${long}" "stress report with a long conclusion" "pages: [3-9]\n")
run(COMMAND ${PROGRAM} stress --db ${db} --exam 2 --conclusion ${DIR}/none.txt --ini ${DIR}/kalvo.ini
            -o ${DIR}/none.pdf RC 1 OUT none)
expect_all("${none}" "a missing conclusion file" "cannot read --conclusion")
if(PDFTOTEXT)
  run(COMMAND ${PDFTOTEXT} ${DIR}/long.pdf - RC 0 OUT text)
  string(REGEX REPLACE "[ \t\r\n]+" " " text "${text}")
  foreach(i RANGE 1 60)
    expect_all("${text}" "the long conclusion's text" "Строка${i} заключения: сегмент ST без смещений")
  endforeach()
  foreach(w RANGE 1 40)
    expect_all("${text}" "the long conclusion's last line" " длинная${w}( |$)")
  endforeach()
endif()
