# Writes OUTPUT: the error page INPUT with the launch screen's mark (the inline
# drawing of PAGE) in place of @PLENORA_MARK@, so the two pages share one mark.
#   cmake -DINPUT=... -DPAGE=... -DOUTPUT=... -P mark.cmake
file(READ "${PAGE}" page)
string(REGEX MATCH "<svg[^>]*>.*</svg>" mark "${page}")
if(mark STREQUAL "")
  message(FATAL_ERROR "${PAGE} holds no inline drawing")
endif()
file(READ "${INPUT}" text)
string(FIND "${text}" "@PLENORA_MARK@" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${INPUT} does not contain @PLENORA_MARK@")
endif()
string(REPLACE "@PLENORA_MARK@" "${mark}" text "${text}")
file(WRITE "${OUTPUT}.tmp" "${text}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
