# Configure refuses a service domain or application identifier that would
# break the page, the folders or the trusted hosts; plain forms pass.
# Run with -DSOURCE=<source tree> -DSCRATCH=<empty folder> -P.
set(good_domain plenora.com)
set(good_identifier com.plenora.desktop)

# domain | identifier | what the message names
set(refused
  "Plenora.com|${good_identifier}|PLENORA_SERVICE_DOMAIN"
  "plenora|${good_identifier}|PLENORA_SERVICE_DOMAIN"
  "plenora.com\"|${good_identifier}|PLENORA_SERVICE_DOMAIN"
  "-plenora.com|${good_identifier}|PLENORA_SERVICE_DOMAIN"
  "plenora-.com|${good_identifier}|PLENORA_SERVICE_DOMAIN"
  "plenora..com|${good_identifier}|PLENORA_SERVICE_DOMAIN"
  "plenora.com.|${good_identifier}|PLENORA_SERVICE_DOMAIN"
  "${good_domain}|Com.plenora.desktop|PLENORA_APP_IDENTIFIER"
  "${good_domain}|desktop|PLENORA_APP_IDENTIFIER"
  "${good_domain}|com.1plenora.desktop|PLENORA_APP_IDENTIFIER"
  "${good_domain}|com.plenora_app.desktop|PLENORA_APP_IDENTIFIER"
  "${good_domain}|com.plenora.desktop'|PLENORA_APP_IDENTIFIER"
  "${good_domain}|com..desktop|PLENORA_APP_IDENTIFIER")

set(passed
  "plenora.com|com.plenora.desktop"
  "app.plenora-eu.co.uk|com.plenora.desktop-beta"
  "1und1.de|org.example.x2")

set(failures 0)
foreach(case IN LISTS refused)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 domain)
  list(GET parts 1 identifier)
  list(GET parts 2 named)
  file(REMOVE_RECURSE "${SCRATCH}")
  # The whole project's configure, as a user runs it.
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${SOURCE}" -B "${SCRATCH}"
            "-DPLENORA_SERVICE_DOMAIN=${domain}" "-DPLENORA_APP_IDENTIFIER=${identifier}"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REPLACE "\n" " " err "${err}")
  if(status EQUAL 0)
    message(SEND_ERROR "configured with domain '${domain}', identifier '${identifier}'")
    math(EXPR failures "${failures} + 1")
  elseif(NOT err MATCHES "${named} .* must be two or more labels")
    message(SEND_ERROR "'${domain}', '${identifier}': the message does not explain ${named}: ${err}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

foreach(case IN LISTS passed)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 domain)
  list(GET parts 1 identifier)
  execute_process(
    COMMAND ${CMAKE_COMMAND} "-DPLENORA_SERVICE_DOMAIN=${domain}"
            "-DPLENORA_APP_IDENTIFIER=${identifier}" -P "${SOURCE}/cmake/build-values.cmake"
    RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(SEND_ERROR "refused domain '${domain}', identifier '${identifier}': ${err}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
file(REMOVE_RECURSE "${SCRATCH}")
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) went wrong")
endif()
