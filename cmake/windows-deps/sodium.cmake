# libsodium with its own autotools build, as Debian builds it (autoreconf first: the
# source package ships no configure script), for the mingw host, static only, and in its
# minimal form: the signature check needs Ed25519, BLAKE2b and Base64, which that keeps.
include(ExternalProject)
execute_process(COMMAND ${CMAKE_C_COMPILER} -dumpmachine OUTPUT_VARIABLE sodium_host OUTPUT_STRIP_TRAILING_WHITESPACE)
cmake_host_system_information(RESULT sodium_jobs QUERY NUMBER_OF_LOGICAL_CORES)
if(DEFINED ENV{NOCTAVO_DEPS_JOBS})
  set(sodium_jobs $ENV{NOCTAVO_DEPS_JOBS})
endif()
ExternalProject_Add(sodium
  SOURCE_DIR ${SODIUM_SOURCE_DIR}
  CONFIGURE_COMMAND autoreconf -fi <SOURCE_DIR>
            COMMAND <SOURCE_DIR>/configure --host=${sodium_host} CC=${CMAKE_C_COMPILER}
                    --prefix=${CMAKE_INSTALL_PREFIX} --disable-shared --enable-static
                    --disable-dependency-tracking --enable-minimal --quiet
                    "CFLAGS=${CMAKE_C_FLAGS} ${CMAKE_C_FLAGS_RELEASE}"
  BUILD_COMMAND make -j${sodium_jobs} --quiet
  INSTALL_COMMAND make install --quiet
  LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)
