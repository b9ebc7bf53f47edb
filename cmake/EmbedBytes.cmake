# cmake -DINPUT=file -DOUTPUT=file.cpp -DSYMBOL=name -P EmbedBytes.cmake
# Writes a C++ source that defines `const std::uint8_t name[]` (in namespace noctavo)
# with the bytes of INPUT, and `name_size`.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}; do not edit.\n#include <cstddef>\n#include <cstdint>\n\nnamespace noctavo {\n"
"extern const std::uint8_t ${SYMBOL}[];\nextern const std::size_t ${SYMBOL}_size;\n"
"const std::uint8_t ${SYMBOL}[] = {\n    ${bytes}\n};\nconst std::size_t ${SYMBOL}_size = ${size};\n}  // namespace noctavo\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
