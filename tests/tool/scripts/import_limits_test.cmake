# kxtool import of a file on which the reader hangs, takes gigabytes or crashes: exit code 1,
# one line of cause saying which limit ended it, nothing left behind; and a reader child that
# dies with the tool.
# -DKXTOOL=... -DWORK=... -DHOSTILE=... -DCASE=hang|memory|crash|long_cause|orphan
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(options "")
if(CASE STREQUAL "hang")
  set(input "${HOSTILE}/import_hang.smd")
  set(options --timeout 1)
  set(cause "the reader took longer than the time limit of 1 s \\(--timeout S raises it, 0 for none\\)")
elseif(CASE STREQUAL "memory")
  set(input "${HOSTILE}/import_memory.fbx")
  set(options --max-memory 400)
  set(cause "the reader (used|needed) more than the memory limit of 400 MB \\(--max-memory MB raises it, 0 for none\\)")
elseif(CASE STREQUAL "crash")
  # Under the sanitizers the child ends with their status and report instead of a signal.
  set(input "${HOSTILE}/import_reader_crash.md5mesh")
  set(cause "the reader crashed on it; the file is damaged or not supported")
elseif(CASE STREQUAL "long_cause")
  # A cause far longer than a line (here through a deep path) reaches the tool cut to one line.
  string(REPEAT "folder/" 500 deep)
  file(MAKE_DIRECTORY "${WORK}/${deep}")
  set(input "${WORK}/${deep}notes.gltf")
  file(WRITE "${input}" "not a model")
  set(cause "folder/folder/[a-z/]* \\[\\.\\.\\.\\]")
else()
  # The tool killed while its child spins: the child must go with it.
  execute_process(
    COMMAND sh -c "\"$0\" import \"$1\" \"$2\" --timeout 0 & tool=$!
                   for i in $(seq 100); do child=$(pgrep -P $tool) && break; sleep 0.1; done
                   [ -n \"$child\" ] || { echo 'no reader child'; kill -9 $tool; exit 1; }
                   kill -9 $tool
                   for i in $(seq 100); do kill -0 $child 2>/dev/null || exit 0; sleep 0.1; done
                   echo \"the reader child $child outlived the tool\"; kill -9 $child; exit 1"
            "${KXTOOL}" "${HOSTILE}/import_hang.smd" "${WORK}/out"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${out}${err}")
  endif()
  return()
endif()
execute_process(COMMAND "${KXTOOL}" import "${input}" "${WORK}/out" ${options} RESULT_VARIABLE rc
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 1)
  message(FATAL_ERROR "exit code ${rc}, expected 1\n${out}${err}")
endif()
if(NOT err MATCHES "^kxtool: import: cannot read [^\n]*${cause}[^\n]*\n$")
  message(FATAL_ERROR "not the one line of cause expected: ${err}")
endif()
string(LENGTH "${err}" length)
if(length GREATER 500)
  message(FATAL_ERROR "a cause of ${length} characters")
endif()
file(GLOB left "${WORK}/out/*")
if(left)
  message(FATAL_ERROR "a failed import left ${left} behind")
endif()
