# Dependencies of the MinGW cross build that Debian packages only for the
# host. Included right after project() through CMAKE_PROJECT_plenora_INCLUDE.
if(NOT (CMAKE_CROSSCOMPILING AND WIN32))
  return()
endif()

# GoogleTest: no MinGW build of the libraries, but the sources (package
# googletest), built here with the cross compiler. GoogleTest's own CMake
# defines the GTest:: aliases.
set(plenora_googletest_source /usr/src/googletest)
if(NOT TARGET GTest::gtest_main AND EXISTS ${plenora_googletest_source}/CMakeLists.txt)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${plenora_googletest_source} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()

# nlohmann-json is header-only, so the host's headers serve. They are reached
# through a folder that holds nothing else: putting all of /usr/include on the
# path would shadow MinGW's own C library headers. Debian's package config
# then finds the target defined and adds nothing of its own.
set(plenora_json_config /usr/share/cmake/nlohmann_json)
if(NOT TARGET nlohmann_json::nlohmann_json AND EXISTS /usr/include/nlohmann/json.hpp
   AND EXISTS ${plenora_json_config}/nlohmann_jsonConfig.cmake)
  set(plenora_json_include ${CMAKE_BINARY_DIR}/cross-include)
  file(MAKE_DIRECTORY ${plenora_json_include})
  file(CREATE_LINK /usr/include/nlohmann ${plenora_json_include}/nlohmann SYMBOLIC)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${plenora_json_include}
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${plenora_json_include})
  set(nlohmann_json_DIR ${plenora_json_config} CACHE PATH "" FORCE)
endif()
