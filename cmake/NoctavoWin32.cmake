# What every source that includes the Windows headers is compiled with: the wide-character
# API, no min/max macros, the headers of Windows 10.
add_library(noctavo_win32 INTERFACE)
target_compile_definitions(noctavo_win32 INTERFACE
  UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00 WINVER=0x0A00)
