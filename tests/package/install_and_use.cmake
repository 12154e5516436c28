# Run by CTest: installs BUILD_DIR into WORK/prefix, checks what landed there and builds and runs
# the consumer program against it through the CMake package and through pkg-config.

# run(WHAT OUT_VAR COMMAND...): runs COMMAND, fails the test with its output when it fails, and
# leaves its standard output in OUT_VAR.
function(run what out)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE stdout
                  ERROR_VARIABLE stderr)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${stdout}\n${stderr}")
  endif()
  set(${out} "${stdout}" PARENT_SCOPE)
endfunction()

# expect_run(PROGRAM): the consumer prints the version and the same identifier every time, and
# plays the sample's skeletal model and draws its vertex model into a PNG, from a current directory
# other than their folder.
function(expect_run program)
  get_filename_component(name "${program}" NAME)
  set(picture "${WORK}/${name}.png")
  execute_process(COMMAND "${program}" "models/sydney.md2" "${WORK}/sample/hero.km3"
                          "${WORK}/sample/hero.kv1" "${picture}"
                  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  set(expected "kxengine ${VERSION}, id of 'models/sydney.md2' = ")
  string(FIND "${out}" "${expected}" at)
  if(NOT rc EQUAL 0 OR NOT at EQUAL 0 OR NOT out MATCHES "played [^\n]*hero.km3: [1-9][0-9]* of")
    message(FATAL_ERROR "${program} exited with ${rc} and printed '${out}${err}', expected it to "
                        "start with '${expected}' and play the sample")
  endif()
  if(NOT out MATCHES "drew [^\n]*hero.kv1 into [^\n]*: [1-9][0-9]* of" OR NOT EXISTS "${picture}")
    message(FATAL_ERROR "${program} drew no picture of the sample: '${out}${err}'")
  endif()
endfunction()

set(prefix "${WORK}/prefix")
file(REMOVE_RECURSE "${WORK}")
run("installing" ignored "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")

foreach(file include/kxengine/foundation/math.h include/kxengine/facade/kx_api.h
             lib/libkxengine.so lib/libkxengine.so.${SOVERSION} lib/libkxengine.so.${VERSION}
             lib/libkxengine.a bin/kxtool lib/cmake/kxengine/kxengineConfig.cmake
             lib/pkgconfig/kxengine.pc)
  if(NOT EXISTS "${prefix}/${file}")
    message(FATAL_ERROR "${file} was not installed")
  endif()
endforeach()
foreach(internal foundation/field_reader.h graphics/gl_api.h image/image_io.h facade/guard.h)
  if(EXISTS "${prefix}/include/kxengine/${internal}")
    message(FATAL_ERROR "the internal header ${internal} was installed")
  endif()
endforeach()

# The header table of the C++ guide names installed headers only.
file(STRINGS "${HEADERS_PAGE}" rows REGEX "^\\| `[a-z_]+/[a-z_0-9]+\\.h`")
if(NOT rows)
  message(FATAL_ERROR "no header table found in ${HEADERS_PAGE}")
endif()
foreach(row ${rows})
  string(REGEX MATCHALL "`[a-z_]+/[a-z_0-9]+\\.h`" named "${row}")
  foreach(header ${named})
    string(REPLACE "`" "" header "${header}")
    if(NOT EXISTS "${prefix}/include/kxengine/${header}")
      message(FATAL_ERROR "${HEADERS_PAGE} names ${header}, which is not installed")
    endif()
  endforeach()
endforeach()

run("kxtool --version" out "${prefix}/bin/kxtool" --version)
run("writing the sample" ignored "${prefix}/bin/kxtool" sample "${WORK}/sample")
if(NOT out STREQUAL "kxtool ${VERSION}\n")
  message(FATAL_ERROR "kxtool --version printed '${out}', expected 'kxtool ${VERSION}'")
endif()

set(flags "")
if(SANITIZE)
  set(flags "-fsanitize=address,undefined")
endif()

# The CMake way.
run("configuring the consumer" ignored "${CMAKE_COMMAND}" -S "${CONSUMER}" -B "${WORK}/cmake"
    -G "${GENERATOR}" "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_PREFIX_PATH=${prefix}"
    "-DCMAKE_CXX_FLAGS=${flags}" -DCMAKE_BUILD_TYPE=Release)
run("building the consumer" ignored "${CMAKE_COMMAND}" --build "${WORK}/cmake")
expect_run("${WORK}/cmake/consumer_shared")
expect_run("${WORK}/cmake/consumer_static")

# The pkg-config way: the shared library, then the static one with Libs.private.
set(ENV{PKG_CONFIG_PATH} "${prefix}/lib/pkgconfig")
run("pkg-config --modversion" out pkg-config --modversion kxengine)
if(NOT out STREQUAL "${VERSION}\n")
  message(FATAL_ERROR "pkg-config gives version '${out}', expected '${VERSION}'")
endif()
run("pkg-config --cflags" cflags pkg-config --cflags kxengine)
run("pkg-config --libs" libs pkg-config --libs kxengine)
run("pkg-config --static --libs" static_libs pkg-config --static --libs kxengine)
separate_arguments(cflags UNIX_COMMAND "${cflags}")
separate_arguments(libs UNIX_COMMAND "${libs}")
separate_arguments(static_libs UNIX_COMMAND "${static_libs}")
list(TRANSFORM static_libs REPLACE "^-lkxengine$" "-l:libkxengine.a")
separate_arguments(flags UNIX_COMMAND "${flags}")
run("compiling with pkg-config" ignored "${CXX}" -std=c++20 ${flags} ${cflags}
    -c "${CONSUMER}/main.cpp" -o "${WORK}/main.o")
run("linking with pkg-config" ignored "${CXX}" ${flags} "${WORK}/main.o" -o "${WORK}/pc_shared"
    ${libs} "-Wl,-rpath,${prefix}/lib")
run("linking statically with pkg-config" ignored "${CXX}" ${flags} "${WORK}/main.o"
    -o "${WORK}/pc_static" ${static_libs})
expect_run("${WORK}/pc_shared")
expect_run("${WORK}/pc_static")
