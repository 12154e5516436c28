# kxtool import puts a whole import into OUT_DIR or none of it, and replaces its own files only;
# its wait for the reader ends at the reader's end or at the time limit itself.
# -DKXTOOL=... -DWORK=... -DMODEL=a .gltf -DCASE=...
#   ended_INT|ended_TERM|ended_HUP|ended_KILL: the tool ended when every file is written and none
#       is in OUT_DIR yet (a test hook holds the reader there); OUT_DIR stays as it was, the
#       reader goes with the tool, and a signal it can catch leaves no staging folder either
#   waits_without_ticks: the wait for the reader sleeps until the reader ends or the time limit
#   tiny_timeout: a time limit of 1 us ends even a reader that is done in milliseconds
#   replaces_own: an import into a folder of other files replaces its own and keeps the rest
#   failed_into_folder: a failed import leaves a folder of files as it was
#   folder_in_the_way: a folder with the name of an output fails the import before anything moves
#   staged_inside: OUT_DIR's name too long for a folder beside it; staged inside, left clean
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/out")
set(out "${WORK}/out")

# The files of OUT_DIR with their contents, to compare before and after.
function(snapshot folder result)
  file(GLOB_RECURSE files RELATIVE "${folder}" LIST_DIRECTORIES true "${folder}/*")
  list(SORT files)
  set(text "")
  foreach(f ${files})
    if(IS_DIRECTORY "${folder}/${f}")
      string(APPEND text "${f}/\n")
    else()
      file(READ "${folder}/${f}" content HEX)
      string(APPEND text "${f} ${content}\n")
    endif()
  endforeach()
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

function(no_staging_left)
  file(GLOB left LIST_DIRECTORIES true "${WORK}/*.kxtool-import-*" "${out}/.kxtool-import-*")
  if(left)
    message(FATAL_ERROR "the staging folder is left: ${left}")
  endif()
endfunction()

# A folder of other files and an older import's manifest, which a failed import must not touch.
file(WRITE "${out}/notes.txt" "mine")
file(WRITE "${out}/skin.km3" "an older import")
snapshot("${out}" before)

# held(SIGNAL OPTIONS...): runs the import with OPTIONS under the test hook that holds the reader
# once every file is written, waits for the written files, reads the tool's count of voluntary
# context switches (its wake-ups) over a second, then ends it with SIGNAL; sets `said` to
# "wakeups N" and "status S" lines. The reader must go with the tool. A test harness may start
# the tool with SIGINT ignored (as sh does for background jobs); env gives it the default back.
function(held signal)
  execute_process(
    COMMAND sh -c "tool=$0 model=$1 out=$2 signal=$3 written=; shift 3
                   KXTOOL_TEST_HOLD_WRITTEN_IMPORT=1 env --default-signal=INT \"$tool\" import \"$model\" \"$out\" --name skin \"$@\" & tool=$!
                   for i in $(seq 600); do
                     for f in \"$out\".kxtool-import-*/skin.km3; do [ -e \"$f\" ] && written=$f; done
                     [ -n \"$written\" ] && break; sleep 0.1
                   done
                   [ -n \"$written\" ] || { echo 'the import was never written'; kill -9 $tool; exit 1; }
                   child=$(pgrep -P $tool)
                   switches() { sed -n 's/^voluntary_ctxt_switches:[[:space:]]*//p' /proc/$tool/status; }
                   first=$(switches); sleep 1; echo \"wakeups $(($(switches) - first))\"
                   kill -$signal $tool
                   wait $tool; echo \"status $?\"
                   for i in $(seq 600); do kill -0 $child 2>/dev/null || exit 0; sleep 0.1; done
                   echo \"the reader $child outlived the tool\"; kill -9 $child; exit 1"
            "${KXTOOL}" "${MODEL}" "${out}" ${signal} ${ARGN}
    RESULT_VARIABLE rc OUTPUT_VARIABLE said ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${said}${err}")
  endif()
  set(said "${said}" PARENT_SCOPE)
endfunction()

if(CASE MATCHES "^ended_(.*)$")
  set(signal ${CMAKE_MATCH_1})
  held(${signal} --timeout 0)
  set(number_INT 2)
  set(number_HUP 1)
  set(number_KILL 9)
  set(number_TERM 15)
  math(EXPR status "128 + ${number_${signal}}")
  if(NOT said MATCHES "status ${status}\n")
    message(FATAL_ERROR "the tool did not end by SIG${signal}: ${said}")
  endif()
  if(signal STREQUAL "KILL")
    file(GLOB staging LIST_DIRECTORIES true "${WORK}/out.kxtool-import-*")
    file(REMOVE_RECURSE ${staging})
  endif()
elseif(CASE STREQUAL "waits_without_ticks")
  # Under a time limit and no memory watch the tool sleeps until its reader ends or the limit
  # comes: a watch that woke on a tick would wake dozens of times in the second measured.
  held(TERM --timeout 600 --max-memory 0)
  if(NOT said MATCHES "wakeups ([0-9]+)\n" OR CMAKE_MATCH_1 GREATER 3)
    message(FATAL_ERROR "the tool woke while it waited: ${said}")
  endif()
elseif(CASE STREQUAL "tiny_timeout")
  execute_process(COMMAND "${KXTOOL}" import "${MODEL}" "${WORK}/new" --timeout 0.000001
                  RESULT_VARIABLE rc OUTPUT_VARIABLE said ERROR_VARIABLE err)
  if(NOT rc EQUAL 1 OR NOT err MATCHES "the reader took longer than the time limit of 1e-06 s")
    message(FATAL_ERROR "exit code ${rc}, expected 1 and the time limit\n${said}${err}")
  endif()
  if(EXISTS "${WORK}/new")
    message(FATAL_ERROR "a timed-out import made OUT_DIR")
  endif()
elseif(CASE STREQUAL "replaces_own")
  execute_process(COMMAND "${KXTOOL}" import "${MODEL}" "${out}" --name skin
                  RESULT_VARIABLE rc OUTPUT_VARIABLE said ERROR_VARIABLE err)
  file(READ "${out}/notes.txt" notes)
  file(READ "${out}/skin.km3" manifest)
  if(NOT rc EQUAL 0 OR NOT notes STREQUAL "mine" OR NOT manifest MATCHES "^skin.km1\n"
     OR NOT EXISTS "${out}/skin.km1" OR NOT said MATCHES "wrote ${out}/skin.km1 ")
    message(FATAL_ERROR "exit code ${rc}; notes '${notes}', manifest '${manifest}'\n${said}${err}")
  endif()
  no_staging_left()
  return()
elseif(CASE STREQUAL "failed_into_folder")
  file(WRITE "${WORK}/notes.gltf" "not a model")
  execute_process(COMMAND "${KXTOOL}" import "${WORK}/notes.gltf" "${out}" --name skin
                  RESULT_VARIABLE rc OUTPUT_VARIABLE said ERROR_VARIABLE err)
  if(NOT rc EQUAL 1)
    message(FATAL_ERROR "exit code ${rc}, expected 1\n${said}${err}")
  endif()
elseif(CASE STREQUAL "folder_in_the_way")
  file(MAKE_DIRECTORY "${out}/skin_animation0.km2")
  snapshot("${out}" before)
  execute_process(COMMAND "${KXTOOL}" import "${MODEL}" "${out}" --name skin
                  RESULT_VARIABLE rc OUTPUT_VARIABLE said ERROR_VARIABLE err)
  if(NOT rc EQUAL 1 OR NOT err MATCHES "cannot put skin_animation0.km2 into [^\n]*: a folder of that name is there\n"
     OR said)
    message(FATAL_ERROR "exit code ${rc}, expected 1 and the folder in the way\n${said}${err}")
  endif()
elseif(CASE STREQUAL "staged_inside")
  string(REPEAT "n" 250 long)
  set(out "${WORK}/${long}")
  file(MAKE_DIRECTORY "${out}")
  execute_process(COMMAND "${KXTOOL}" import "${MODEL}" "${out}" --name skin
                  RESULT_VARIABLE rc OUTPUT_VARIABLE said ERROR_VARIABLE err)
  file(GLOB written RELATIVE "${out}" LIST_DIRECTORIES true "${out}/*" "${out}/.*")
  list(SORT written)
  if(NOT rc EQUAL 0 OR NOT written STREQUAL "skin.km1;skin.km3;skin_animation0.km2")
    message(FATAL_ERROR "exit code ${rc}; OUT_DIR holds '${written}'\n${said}${err}")
  endif()
  return()
else()
  message(FATAL_ERROR "unknown case ${CASE}")
endif()

snapshot("${out}" after)
if(NOT after STREQUAL before)
  message(FATAL_ERROR "OUT_DIR changed:\nbefore\n${before}after\n${after}")
endif()
no_staging_left()
