# The report tool end to end on a stored resting examination: the ECG report to PDF and into the
# database, the stored report shown again, the list of a period, and a program without templates.
# -DPROGRAM=<kalvo-report> -DMKEXAM=<kalvo-analyze-mkexam> -DCSV=<recording> -DDIR=<scratch folder>
# pdfinfo and pdftotext (poppler-utils) check the files when they are installed.
include(${CMAKE_CURRENT_LIST_DIR}/check_common.cmake)

fresh_dir(${DIR})
set(db ${DIR}/exam.fdb)
run(COMMAND ${MKEXAM} ${db} ${CSV} RC 0 OUT out)

run(COMMAND ${PROGRAM} rest --db ${db} --exam 1 --at 2 --ini ${DIR}/kalvo.ini -o ${DIR}/rest.pdf --store RC 0 OUT rest)
if(NOT rest MATCHES "report number ([0-9]+)\n.*strip: 3800 samples from 1000, 190.0 mm at 25 mm/s\npages: 1\n.*stored report: ([0-9]+)\n")
  message(FATAL_ERROR "rest:\n${rest}")
endif()
set(ruid ${CMAKE_MATCH_1})
set(stored ${CMAKE_MATCH_2})
run(COMMAND ${PROGRAM} show --db ${db} --report ${stored} --ini ${DIR}/kalvo.ini -o ${DIR}/show.pdf RC 0 OUT show)
run(COMMAND ${PROGRAM} show --db ${db} --report 999 --ini ${DIR}/kalvo.ini -o ${DIR}/none.pdf RC 1 OUT none)
if(NOT none MATCHES "Отчет БД ID \\[999\\] не найден или пуст")
  message(FATAL_ERROR "show of a missing report:\n${none}")
endif()
run(COMMAND ${PROGRAM} period --db ${db} --from 1899-12-30 --to 30.12.1899 --ini ${DIR}/kalvo.ini -o ${DIR}/period.pdf RC 0 OUT period)
if(NOT period MATCHES "examinations: 1\n")
  message(FATAL_ERROR "period:\n${period}")
endif()

# Without its templates beside it the program says which one is missing.
file(MAKE_DIRECTORY ${DIR}/bare)
file(COPY ${PROGRAM} DESTINATION ${DIR}/bare)
get_filename_component(name ${PROGRAM} NAME)
run(COMMAND ${DIR}/bare/${name} rest --db ${db} --exam 1 --ini ${DIR}/kalvo.ini -o ${DIR}/bare.pdf RC 1 OUT bare)
if(NOT bare MATCHES "ОШИБКА!  Не найден шаблон отчета \\[${DIR}/bare/SEReport.frf\\]")
  message(FATAL_ERROR "no template:\n${bare}")
endif()

find_program(PDFINFO pdfinfo)
find_program(PDFTOTEXT pdftotext)
if(NOT PDFINFO OR NOT PDFTOTEXT)
  message(STATUS "pdfinfo or pdftotext missing: the PDF files are not checked")
  return()
endif()
run(COMMAND ${PDFINFO} ${DIR}/rest.pdf RC 0 OUT info)
if(NOT info MATCHES "Pages: +1\n" OR NOT info MATCHES "Page size: +595(\\.[0-9]+)? x 841(\\.[0-9]+)? pts|Page size: +595 x 842 pts")
  message(FATAL_ERROR "pdfinfo:\n${info}")
endif()
run(COMMAND ${PDFTOTEXT} ${DIR}/rest.pdf - RC 0 OUT text)
expect_all("${text}" "the report's text" "Пациент: Пациент" "Отчет № ${ruid}" "Отведение II" "QRS 0\\.[0-9][0-9]"
           "ЧСС, уд/мин: [0-9]+ \\[")
run(COMMAND ${PDFTOTEXT} ${DIR}/show.pdf - RC 0 OUT shown)
if(NOT shown STREQUAL text)
  message(FATAL_ERROR "the stored report reads otherwise:\n${shown}\n--- printed:\n${text}")
endif()
