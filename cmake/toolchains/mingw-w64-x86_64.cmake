# 64-bit Windows from Debian's mingw-w64 cross compiler, with the POSIX thread model
# (std::thread and std::mutex need it). Everything is linked statically: an executable
# that needs the toolchain's own DLLs does not start where they are not installed.
#
# NOCTAVO_WINDOWS_PREFIX names the folder where the libraries built for Windows were
# installed (scripts/windows-deps); packages are looked for there and in the toolchain's
# own folder, never among the build machine's libraries.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)

# Read by try_compile projects too, so the prefix reaches them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES NOCTAVO_WINDOWS_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
if(NOCTAVO_WINDOWS_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${NOCTAVO_WINDOWS_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the .pc files of the Windows libraries.
if(NOCTAVO_WINDOWS_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} ${NOCTAVO_WINDOWS_PREFIX}/lib/pkgconfig)
else()
  set(ENV{PKG_CONFIG_LIBDIR} /usr/${mingw_triplet}/lib/pkgconfig)
endif()
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
