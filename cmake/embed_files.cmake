# Writes OUTPUT, a C++ source defining `std::string_view NAME()` for each NAME=FILE of FILES (a list
# separated by "|"): the file's bytes, so that the program carries them inside itself.
# Usage: cmake -DOUTPUT=out.cpp "-DFILES=leaflet_js=/path/leaflet.js|leaflet_css=/path/leaflet.css" -P embed_files.cmake
string(REPLACE "|" ";" entries "${FILES}")
set(text "// Made by cmake/embed_files.cmake at build time; do not edit.\n#include <string_view>\n\nnamespace vorlane {\n")
foreach(entry ${entries})
  string(REGEX MATCH "^([a-z_]+)=(.*)$" matched "${entry}")
  set(name "${CMAKE_MATCH_1}")
  set(path "${CMAKE_MATCH_2}")
  file(READ "${path}" hex HEX)
  file(SIZE "${path}" size)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND text "namespace {\nconstexpr char ${name}_bytes[] = {${bytes}'\\0'};\n}\n")
  string(APPEND text "std::string_view ${name}() { return {${name}_bytes, ${size}}; }\n")
endforeach()
string(APPEND text "}  // namespace vorlane\n")
file(WRITE "${OUTPUT}.new" "${text}")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
