# Each folder's sources are picked up by pattern, so adding a file needs no edit here;
# CONFIGURE_DEPENDS re-runs the glob when files come and go.
function(noctavo_glob out)
  set(files)
  foreach(pattern IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS ${pattern})
    list(APPEND files ${found})
  endforeach()
  list(SORT files)
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# noctavo_library(name SOURCES ... PUBLIC_LIBS ... PRIVATE_LIBS ...)
# A static library of the given sources; while a folder has none yet it is an
# interface library with the same usage requirements, so dependants still link.
function(noctavo_library name)
  cmake_parse_arguments(arg "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  if(arg_SOURCES)
    add_library(${name} STATIC ${arg_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${arg_PUBLIC_LIBS} PRIVATE ${arg_PRIVATE_LIBS} noctavo_warnings)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${arg_PUBLIC_LIBS} ${arg_PRIVATE_LIBS})
  endif()
endfunction()
