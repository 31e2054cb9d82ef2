# GoogleTest for the MinGW cross build. Debian packages no MinGW build of the
# libraries, but ships their sources (package googletest); build them here
# with the cross compiler.
# Included right after project() through CMAKE_PROJECT_plenora_INCLUDE.
if(NOT (CMAKE_CROSSCOMPILING AND WIN32) OR TARGET GTest::gtest_main)
  return()
endif()
set(plenora_googletest_source /usr/src/googletest)
if(NOT EXISTS ${plenora_googletest_source}/CMakeLists.txt)
  message(STATUS "plenora: no GoogleTest sources at ${plenora_googletest_source}; unit tests need them")
  return()
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${plenora_googletest_source} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
# GoogleTest's own CMake defines the GTest:: aliases.
