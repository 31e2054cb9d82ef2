# Copies INPUT to OUTPUT with every PLACEHOLDER replaced by VALUE; fails when
# INPUT holds no PLACEHOLDER, so a renamed placeholder cannot slip through.
#   cmake -DINPUT=... -DOUTPUT=... -DPLACEHOLDER=... -DVALUE=... -P fill.cmake
file(READ "${INPUT}" text)
string(FIND "${text}" "${PLACEHOLDER}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${INPUT} does not contain ${PLACEHOLDER}")
endif()
string(REPLACE "${PLACEHOLDER}" "${VALUE}" text "${text}")
file(WRITE "${OUTPUT}.tmp" "${text}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
