# The Windows build (cross-compiled with toolchain.cmake): programs and kxengine.dll link the C++
# runtime, winpthreads and the codecs statically, so they import only system DLLs.
add_link_options(-static)
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# kx_windows_exports(TARGET OBJECTS MAP): TARGET becomes kxengine.dll exporting what the version
# script MAP lets the shared library export on Linux, no more: a module-definition file listing
# the symbols of the OBJECTS library that match MAP's global patterns, made before each link.
function(kx_windows_exports target objects map)
  set(list "${CMAKE_CURRENT_BINARY_DIR}/${target}_objects.txt")
  set(def "${CMAKE_CURRENT_BINARY_DIR}/${target}.def")
  file(GENERATE OUTPUT "${list}" CONTENT "$<JOIN:$<TARGET_OBJECTS:${objects}>,\n>\n")
  add_custom_command(
    OUTPUT "${def}"
    COMMAND "${CMAKE_COMMAND}" -DNM=${CMAKE_NM} -DMAP=${map} -DOBJECTS=${list} -DDEF=${def}
            -DLIBRARY=${target}.dll -P "${CMAKE_SOURCE_DIR}/cmake/mingw/exports.cmake"
    DEPENDS "$<TARGET_OBJECTS:${objects}>" "${map}" "${list}"
            "${CMAKE_SOURCE_DIR}/cmake/mingw/exports.cmake"
    COMMENT "Listing the exports of ${target}.dll" VERBATIM)
  target_sources(${target} PRIVATE "${def}")
  set_target_properties(${target} PROPERTIES PREFIX "" IMPORT_PREFIX "" IMPORT_SUFFIX ".dll.a")
endfunction()
