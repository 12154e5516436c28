# What `cmake --install` puts under a prefix: the public headers in include/kxengine/ (with the
# engine's folders), both libraries, kxtool, a CMake package and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The public API: what a C++ program calls or derives from. The loaders' byte readers, the safe
# output file, the image codecs' helpers, the OpenGL call layer, the factory registry and the
# facade's guard are internal; no public header includes them.
set(KX_PUBLIC_HEADERS
    foundation/math.h foundation/binary_file.h foundation/functions.h foundation/time_server.h
    foundation/last_error.h foundation/buffer.h foundation/arena.h
    foundation/simd.h foundation/simd_sse2.h foundation/simd_scalar.h
    graphics/model.h graphics/model_enum.h graphics/model_state.h graphics/mesh_state.h
    graphics/motion.h graphics/motion_enum.h graphics/motion_instance.h graphics/track.h
    graphics/track_data.h graphics/draw_data.h
    image/texture.h
    vertex/vertex_model.h vertex/vertex_model_state.h vertex/vertex_motion.h
    vertex/vertex_draw_data.h
    graphics/update_all.h graphics/update_scratch.h
    skeletal/skeletal_mesh.h skeletal/skeletal_model.h skeletal/skeletal_motion.h
    skeletal/skeletal_curves.h skeletal/skeletal_model_state.h skeletal/skeletal_mesh_state.h
    skeletal/skin_job.h skeletal/skin_plan.h skeletal/skin_kernels.h skeletal/skin_isa.h
    skeletal/bone_order.h skeletal/bone_math.h skeletal/skeletal_draw_data.h skeletal/ik_jobs.h
    skeletal/sockets.h
    skeletal/bone_mask.h skeletal/root_motion.h
    md2/md2.h md2/export.h md2/md2_skin.h
    server/server.h server/view.h
    platform/offscreen_context.h
    facade/kx_api.h)
foreach(header ${KX_PUBLIC_HEADERS})
  get_filename_component(folder "${header}" DIRECTORY)
  install(FILES "${CMAKE_SOURCE_DIR}/engine/${header}"
          DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/kxengine/${folder}" COMPONENT development)
endforeach()

set(KX_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/kxengine")
install(TARGETS kxengine EXPORT kxengineTargets
        LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT runtime NAMELINK_COMPONENT development)
install(TARGETS kxengine_static EXPORT kxengineTargets
        ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT development)
install(TARGETS kxtool RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT runtime)
install(EXPORT kxengineTargets NAMESPACE kxengine:: DESTINATION "${KX_CMAKE_DIR}"
        COMPONENT development)

# The package matches the soname's promise: within 0.x only the same minor version is compatible.
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(KX_COMPATIBILITY SameMinorVersion)
else()
  set(KX_COMPATIBILITY SameMajorVersion)
endif()
configure_package_config_file("${CMAKE_SOURCE_DIR}/cmake/kxengineConfig.cmake.in"
                              "${CMAKE_BINARY_DIR}/package/kxengineConfig.cmake"
                              INSTALL_DESTINATION "${KX_CMAKE_DIR}")
write_basic_package_version_file("${CMAKE_BINARY_DIR}/package/kxengineConfigVersion.cmake"
                                 COMPATIBILITY ${KX_COMPATIBILITY})
install(FILES "${CMAKE_BINARY_DIR}/package/kxengineConfig.cmake"
              "${CMAKE_BINARY_DIR}/package/kxengineConfigVersion.cmake"
        DESTINATION "${KX_CMAKE_DIR}" COMPONENT development)

# pkg-config: Libs.private names the libraries the engine was linked with, for --static.
set(KX_PC_PRIVATE "")
foreach(lib ${PNG_LIBRARIES} ${JPEG_LIBRARIES} ${OPENGL_opengl_LIBRARY} ${OPENGL_glx_LIBRARY}
            ${OPENGL_gl_LIBRARY} ${OPENGL_glu_LIBRARY} ${OPENGL_egl_LIBRARY})
  get_filename_component(name "${lib}" NAME_WE)
  string(REGEX REPLACE "^lib" "" name "${name}")
  if(name AND NOT "-l${name}" IN_LIST KX_PC_PRIVATE)
    list(APPEND KX_PC_PRIVATE "-l${name}")
  endif()
endforeach()
# oneTBB comes as an imported target; its library is libtbb.
list(APPEND KX_PC_PRIVATE "-ltbb" "-lm")
list(JOIN KX_PC_PRIVATE " " KX_PC_LIBS_PRIVATE)
set(KX_PREFIX "@KX_PREFIX@")
configure_file("${CMAKE_SOURCE_DIR}/cmake/kxengine.pc.in" "${CMAKE_BINARY_DIR}/package/kxengine.pc.in"
               @ONLY)
# The prefix is known only at install time (cmake --install --prefix P).
install(CODE "
  file(READ \"${CMAKE_BINARY_DIR}/package/kxengine.pc.in\" pc)
  string(REPLACE \"@KX_PREFIX@\" \"\${CMAKE_INSTALL_PREFIX}\" pc \"\${pc}\")
  file(WRITE \"${CMAKE_BINARY_DIR}/package/kxengine.pc\" \"\${pc}\")
" COMPONENT development)
install(FILES "${CMAKE_BINARY_DIR}/package/kxengine.pc"
        DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig" COMPONENT development)
