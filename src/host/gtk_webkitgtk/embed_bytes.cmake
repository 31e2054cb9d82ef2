# Writes OUTPUT, a C++ source whose embedded_icon_png() returns the bytes of INPUT.
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT}
  "#include \"host/gtk_webkitgtk/embedded_icon.hpp\"\n"
  "namespace plenora::host::gtk {\n"
  "namespace { constexpr std::uint8_t kIcon[] = {${bytes}}; }\n"
  "std::span<const std::uint8_t> embedded_icon_png() { return kIcon; }\n"
  "}\n")
