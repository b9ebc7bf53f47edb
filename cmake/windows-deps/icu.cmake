# ICU's common library, without its data file: the case mappings and character
# properties the core uses are compiled into the library's code, and the stub data
# stands in for the rest. Only the sources the core's Unicode helpers reach are built
# (the closure of what they link); a source package that lacks one of them is built whole.
set(icu_src ${ICU_SOURCE_DIR}/source)
set(icu_common_names
  appendable bmpset bytesinkutil bytestream bytestrie charstr cmemory cstring edits emojiprops
  loadednormalizer2impl localebuilder locid loclikely locmap normalizer2 normalizer2impl
  patternprops propname putil resource stringpiece uarrsort ubidi_props ucase ucasemap uchar
  ucharstrie ucharstrieiterator ucln_cmn ucmndata ucol_swp ucptrie udata udatamem udataswp uenum
  uhash uinvchar uloc uloc_keytype uloc_tag umapfile umath umutablecptrie umutex unifilt unifunct
  uniset unisetspan unistr unistr_case uobject uprops uresbund uresdata uscript_props ustrcase
  ustrcase_locale ustrenum ustring ustrtrns utf_impl util utrace utrie2 utrie_swap uvector
  uvectr32 wintz)
set(icu_sources)
foreach(name IN LISTS icu_common_names)
  if(NOT EXISTS ${icu_src}/common/${name}.cpp)
    message(STATUS "icu: ${name}.cpp is missing; building the whole common library")
    file(STRINGS ${icu_src}/common/sources.txt icu_sources)
    break()
  endif()
  list(APPEND icu_sources ${name}.cpp)
endforeach()
list(TRANSFORM icu_sources PREPEND ${icu_src}/common/)

add_library(icuuc STATIC ${icu_sources} ${icu_src}/stubdata/stubdata.cpp)
target_include_directories(icuuc PRIVATE ${icu_src}/common)
target_compile_definitions(icuuc PRIVATE U_COMMON_IMPLEMENTATION U_STATIC_IMPLEMENTATION U_ATTRIBUTE_DEPRECATED=)
target_compile_features(icuuc PRIVATE cxx_std_17)
install(TARGETS icuuc ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${icu_src}/common/unicode DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")
