# Writes OUTPUT, a C++ source whose FUNCTION() returns an asset table of the
# Brotli streams under BASE named by FILES ("|"-separated, relative paths;
# the key is "/" and the path, the stream file is the path plus ".br").
string(REPLACE "|" ";" files "${FILES}")
set(arrays "")
set(rows "")
set(index 0)
foreach(rel IN LISTS files)
  file(READ ${BASE}/${rel}.br hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  if(rel MATCHES "\\.html$")
    set(mime "text/html")
  elseif(rel MATCHES "\\.js$")
    set(mime "text/javascript")
  else()
    set(mime "application/octet-stream")
  endif()
  string(APPEND arrays "constexpr std::uint8_t kAsset${index}[] = {${bytes}};\n")
  string(APPEND rows "    {\"/${rel}\", kAsset${index}, \"${mime}\"},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUTPUT}
  "#include <cstdint>\n#include <span>\n#include \"host/assets.hpp\"\n"
  "namespace {\n${arrays}const plenora::host::Asset kTable[] = {\n${rows}};\n}\n"
  "std::span<const plenora::host::Asset> ${FUNCTION}() { return kTable; }\n")
