# The Windows installer (packaging/windows/installer.nsi), made with makensis.
find_program(MAKENSIS makensis REQUIRED)

# The installer's copy of the program's sentence for a machine without the WebView2
# runtime, in the program's five languages (packaging/windows/CMakeLists.txt makes it).
set(NOCTAVO_INSTALLER_TEXTS ${PROJECT_BINARY_DIR}/packaging/windows/program_texts.nsh CACHE INTERNAL "")

# noctavo_installer(<target> PROGRAM <executable target> VERSION <version> ICON <icon.ico>
#                   OUTPUT <installer.exe>)
# Builds the installer of `version` that installs the given program.
function(noctavo_installer target)
  cmake_parse_arguments(arg "" "PROGRAM;VERSION;ICON;OUTPUT" "" ${ARGN})
  set(script ${PROJECT_SOURCE_DIR}/packaging/windows/installer.nsi)
  set(license ${PROJECT_SOURCE_DIR}/LICENSE)
  add_custom_command(OUTPUT ${arg_OUTPUT}
    COMMAND ${MAKENSIS} -V2 -WX -NOCD
            -DVERSION=${arg_VERSION} -DPROGRAM=$<TARGET_FILE:${arg_PROGRAM}> -DICON=${arg_ICON}
            -DLICENSE_FILE=${license} -DTEXTS=${NOCTAVO_INSTALLER_TEXTS} -DOUTFILE=${arg_OUTPUT}
            ${script}
    DEPENDS ${script} ${PROJECT_SOURCE_DIR}/packaging/windows/failure_texts.nsh ${license} ${NOCTAVO_INSTALLER_TEXTS} ${arg_ICON} ${arg_PROGRAM}
    COMMENT "Building the installer ${arg_OUTPUT}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${arg_OUTPUT})
  add_dependencies(${target} noctavo_installer_texts)
endfunction()
