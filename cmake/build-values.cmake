# The service domain and the application identifier go as they stand into
# pages, folder names, the trusted-host list and the program's name, so only
# plain forms are built. Included by the top-level list, or run with -P.
set(plenora_domain_label "[a-z0-9]([a-z0-9-]*[a-z0-9])?")
if(NOT PLENORA_SERVICE_DOMAIN MATCHES "^${plenora_domain_label}(\\.${plenora_domain_label})+$")
  message(FATAL_ERROR
    "PLENORA_SERVICE_DOMAIN \"${PLENORA_SERVICE_DOMAIN}\" is not a domain this program can "
    "use: it must be two or more labels separated by dots, each of lower-case letters, "
    "digits and inner hyphens (for example plenora.com)")
endif()

set(plenora_identifier_label "[a-z][a-z0-9-]*")
if(NOT PLENORA_APP_IDENTIFIER MATCHES
   "^${plenora_identifier_label}(\\.${plenora_identifier_label})+$")
  message(FATAL_ERROR
    "PLENORA_APP_IDENTIFIER \"${PLENORA_APP_IDENTIFIER}\" is not a reverse-domain "
    "identifier this program can use: it must be two or more labels separated by dots, "
    "each starting with a lower-case letter followed by lower-case letters, digits or "
    "hyphens (for example com.plenora.desktop)")
endif()
