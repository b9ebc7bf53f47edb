# Brotli's three libraries, static, with the pkg-config files its own build would write.
# Its own CMake build is not used: it builds every library twice (shared and static)
# and names the static ones differently from what its pkg-config files link.
set(brotli_c ${BROTLI_SOURCE_DIR}/c)
file(READ ${BROTLI_SOURCE_DIR}/c/common/version.h brotli_version_h)
string(REGEX MATCH "BROTLI_VERSION 0x([0-9A-Fa-f]+)" _ "${brotli_version_h}")
math(EXPR brotli_hex "0x${CMAKE_MATCH_1}")
math(EXPR brotli_major "${brotli_hex} >> 24")
math(EXPR brotli_minor "(${brotli_hex} >> 12) & 4095")
math(EXPR brotli_patch "${brotli_hex} & 4095")
set(brotli_version ${brotli_major}.${brotli_minor}.${brotli_patch})

set(brotli_requires_common "")
foreach(part common dec enc)
  file(GLOB brotli_${part}_sources ${brotli_c}/${part}/*.c)
  add_library(brotli${part} STATIC ${brotli_${part}_sources})
  target_include_directories(brotli${part} PRIVATE ${brotli_c}/include)
  install(TARGETS brotli${part} ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  set(pc ${CMAKE_CURRENT_BINARY_DIR}/libbrotli${part}.pc)
  if(part STREQUAL "common")
    set(requires "")
  else()
    set(requires "Requires: libbrotlicommon >= ${brotli_version}\n")
  endif()
  file(WRITE ${pc} "prefix=${CMAKE_INSTALL_PREFIX}\nlibdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}\n"
                   "includedir=\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}\n\nName: libbrotli${part}\n"
                   "Description: Brotli ${part} library\nVersion: ${brotli_version}\n"
                   "Libs: -L\${libdir} -lbrotli${part}\n${requires}Cflags: -I\${includedir}\n")
  install(FILES ${pc} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
install(DIRECTORY ${brotli_c}/include/brotli DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
