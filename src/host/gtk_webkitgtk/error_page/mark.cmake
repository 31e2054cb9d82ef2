# Writes OUTPUT: the error page INPUT with the launch screen's (PAGE) style sheet
# and mark in place of @PLENORA_LAUNCH_STYLE@ and @PLENORA_MARK@, so the two
# pages share one look.
#   cmake -DINPUT=... -DPAGE=... -DOUTPUT=... -P mark.cmake
file(READ "${PAGE}" page)
file(READ "${INPUT}" text)
foreach(part STYLE MARK)
  if(part STREQUAL "STYLE")
    string(REGEX MATCH "<style>.*</style>" value "${page}")
    set(placeholder "@PLENORA_LAUNCH_STYLE@")
  else()
    string(REGEX MATCH "<svg[^>]*>.*</svg>" value "${page}")
    set(placeholder "@PLENORA_MARK@")
  endif()
  string(FIND "${text}" "${placeholder}" at)
  if(value STREQUAL "" OR at EQUAL -1)
    message(FATAL_ERROR "${PAGE} or ${INPUT} lacks its part for ${placeholder}")
  endif()
  string(REPLACE "${placeholder}" "${value}" text "${text}")
endforeach()
file(WRITE "${OUTPUT}.tmp" "${text}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
