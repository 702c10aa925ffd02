# The demo database: made once, refused a second time, accepted by the upgrade, and with
# -DRENDER=<kalvo-render> its stress test drawn by the trends command.
# With -DANALYZE=<kalvo-analyze>, the stress test's stage snapshots: the rest, the three stages and
# two minutes of recovery.
# -DPROGRAM=<kalvo-db> -DSCRATCH=<folder> [-DRENDER=<kalvo-render>] [-DANALYZE=<kalvo-analyze>]
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")

include(${CMAKE_CURRENT_LIST_DIR}/check_run.cmake)

set(db ${SCRATCH}/demo.fdb)
run(0 "Пациент 1: ЭКГ покоя.*Пациент 2: велоэргометрия.*записей ЭКГ: 68, точек тренда ЧСС: 150, измерений АД: 6, маркеров: 2.*повторенных комплексов.*Создана демонстрационная база данных"
    "^$" ${PROGRAM} demo ${db})
file(SIZE ${db} size)
run(1 "" "kalvo-db: .*" ${PROGRAM} demo ${db})  # never over an existing database
file(SIZE ${db} size2)
if(NOT size EQUAL size2)
  message(FATAL_ERROR "the refused demo changed the database")
endif()
run(0 "База данных уже имеет версию" "^$" ${PROGRAM} upgrade ${db})
if(RENDER)
  # Examination 2 is the stress test: the whole stored trend, one mark per pressure measurement, the
  # stages 50, 100 and 150 W between the rests, all inside the plot.
  run(0 "stress test\nheart-rate points: 150 of 150 stored\npressure marks: 6\npower steps: 5, inside the plot: 5\nmarkers: 2\n.*value axes: rate 0[.][.][0-9]+, power 0[.][.]1[5-9]0 W\n"
      "" ${RENDER} trends --db ${db} --exam 2 --size 1200x400 -o ${SCRATCH}/trends_stress.png)
  run(0 "resting ECG\nheart-rate points: [1-9][0-9]* of [1-9][0-9]* stored\npressure marks: 0\n"
      "" ${RENDER} trends --db ${db} --exam 1 --size 800x300 -o ${SCRATCH}/trends_rest.png)
endif()
if(ANALYZE)
  run(0 "# exam 2: stress test, 12 leads, 68 records, 170000 samples\n.*\nstage 0 [0-9]+ 0 6[0-9] [^\n]*\nstage 1 [0-9]+ 50 [67][0-9] [^\n]*\nstage 2 [0-9]+ 100 [78][0-9] [^\n]*\nstage 3 [0-9]+ 150 8[0-9] [^\n]*\nstage 4 [0-9]+ 0 [^\n]*\nstage 5 [0-9]+ 0 [^\n]*\n#"
      "" ${ANALYZE} exam --db ${db} 2)
endif()
file(REMOVE_RECURSE "${SCRATCH}")
