# kxtool import of a file it cannot use: exit code 1 and one line saying why.
# -DKXTOOL=... -DWORK=... -DCASE=unreadable|meshless|cut_gltf|cut_fbx|cut_md5 [-DMODELS=...]
file(REMOVE_RECURSE "${WORK}/out")
file(MAKE_DIRECTORY "${WORK}")

# cut(SOURCE BYTES): the first BYTES of a real model, as the import's input.
function(cut source bytes)
  get_filename_component(ext "${source}" LAST_EXT)
  set(input "${WORK}/cut${ext}" PARENT_SCOPE)
  execute_process(COMMAND head -c ${bytes} "${MODELS}/${source}" OUTPUT_FILE "${WORK}/cut${ext}")
endfunction()

if(CASE STREQUAL "unreadable")
  set(input "${WORK}/notes.gltf")
  file(WRITE "${input}" "not a model")
  set(cause "cannot read .*notes.gltf: ")
elseif(CASE STREQUAL "cut_gltf")
  cut(glTF2/simple_skin/simple_skin.gltf 1500)
  set(cause "cannot read .*cut.gltf: ")
elseif(CASE STREQUAL "cut_fbx")
  cut(FBX/animation_with_skeleton.fbx 12000)
  set(cause "cannot read .*cut.fbx: FBX")
elseif(CASE STREQUAL "cut_md5")
  # assimp's MD5 reader crashes on this one; the import must fail, not the tool.
  cut(MD5/SimpleCube.md5mesh 1246)
  set(cause "cannot read .*cut.md5mesh: the reader crashed on it")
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
file(GLOB left "${WORK}/out/*")
if(left)
  message(FATAL_ERROR "a failed import left a mesh behind")
endif()
if(EXISTS "${WORK}/out")
  message(FATAL_ERROR "a failed import left its output folder behind")
endif()
