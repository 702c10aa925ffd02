# Runs kalvo-db through its commands on a scratch folder: -DPROGRAM=<kalvo-db> -DSCRATCH=<folder>.
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")

include(${CMAKE_CURRENT_LIST_DIR}/check_run.cmake)

set(db ${SCRATCH}/base.fdb)
run(0 "Создана база данных" "^$" ${PROGRAM} create ${db})
run(1 "" "kalvo-db: .*" ${PROGRAM} create ${db})  # the file exists already
run(0 "Проверка завершена" "^$" ${PROGRAM} validate ${db})
run(0 "База данных уже имеет версию 5" "^$" ${PROGRAM} upgrade ${db})
run(0 "gbak:.*" "^$" ${PROGRAM} backup ${db} ${SCRATCH}/base.fbkp)
if(NOT EXISTS ${SCRATCH}/base.fbkp)
  message(FATAL_ERROR "no archive")
endif()
run(0 "gbak:.*" "^$" ${PROGRAM} restore ${SCRATCH}/base.fbkp ${SCRATCH}/copy.fdb)
run(0 "Оптимизация базы данных запущена на выполнение.*Приступаю к упаковке.*Приступаю к распаковке.*Оптимизация базы данных успешно завершена" "^$"
    ${PROGRAM} optimise ${SCRATCH}/copy.fdb)
file(GLOB left ${SCRATCH}/copy2*.fbkp)
if(left)
  message(FATAL_ERROR "the optimisation left its archive: ${left}")
endif()
run(1 "" "kalvo-db: .*" ${PROGRAM} validate ${SCRATCH}/none.fdb)
run(1 "" "kalvo-db: Архив не найден" ${PROGRAM} restore ${SCRATCH}/none.fbkp ${SCRATCH}/x.fdb)
run(2 "" "unknown command 'drop'" ${PROGRAM} drop ${db})
run(2 "" "'backup' needs 2 arguments" ${PROGRAM} backup ${db})
run(0 "usage: kalvo-db" "^$" ${PROGRAM} --help)
file(REMOVE_RECURSE "${SCRATCH}")
