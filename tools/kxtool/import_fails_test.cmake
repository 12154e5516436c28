# kxtool import of a file it cannot use: exit code 1 and one line saying why.
# -DKXTOOL=... -DWORK=... -DCASE=unreadable|meshless
file(MAKE_DIRECTORY "${WORK}")
if(CASE STREQUAL "unreadable")
  set(input "${WORK}/notes.gltf")
  file(WRITE "${input}" "not a model")
  set(cause "cannot read .*notes.gltf: ")
else()
  # A scene of one node and nothing to draw.
  set(input "${WORK}/meshless.gltf")
  file(WRITE "${input}"
       "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"name\":\"a\"}]}")
  set(cause ".*meshless.gltf: the file holds no mesh with triangles")
endif()
execute_process(COMMAND "${KXTOOL}" import "${input}" "${WORK}/out" RESULT_VARIABLE rc
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 1)
  message(FATAL_ERROR "exit code ${rc}, expected 1\n${out}${err}")
endif()
if(NOT err MATCHES "kxtool: import: ${cause}")
  message(FATAL_ERROR "the cause is missing: ${err}")
endif()
if(EXISTS "${WORK}/out/meshless.km1" OR EXISTS "${WORK}/out/notes.km1")
  message(FATAL_ERROR "a failed import left a mesh behind")
endif()
