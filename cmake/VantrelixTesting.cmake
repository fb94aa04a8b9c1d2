# Shared test registration: every test runs headless and, in the sanitizer
# build, with the leak suppressions for the system libraries we do not own.
include(GoogleTest)
if(WIN32)
  # No GoogleTest is packaged for mingw: it is built here from Debian's sources.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # Every Windows test runs with the Wine prefix's server and services up
  # (started once, with their output away from ctest) and ends them after.
  add_test(NAME wine_start
           COMMAND ${PROJECT_SOURCE_DIR}/tools/wine-prefix.sh start ${VANTRELIX_WINEPREFIX})
  set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
  add_test(NAME wine_stop
           COMMAND ${PROJECT_SOURCE_DIR}/tools/wine-prefix.sh stop ${VANTRELIX_WINEPREFIX})
  set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine)
  set(VANTRELIX_TEST_FIXTURES FIXTURES_REQUIRED wine)
else()
  find_package(GTest REQUIRED)
  set(VANTRELIX_TEST_FIXTURES)
endif()

set(VANTRELIX_TEST_ENV
    "QT_QPA_PLATFORM=offscreen"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

# vantrelix_gtest(target src... LIBS lib... [SHARDS n])
# On Linux every test case is a ctest test of its own. Under Wine each start
# of a program costs a second or more, so there each program is one ctest
# test, or n of them that share its cases out (GoogleTest's sharding) for
# ctest to run side by side.
function(vantrelix_gtest target)
  cmake_parse_arguments(ARG "" "SHARDS" "LIBS" ${ARGN})
  add_executable(${target} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(WIN32)
    if(NOT ARG_SHARDS)
      set(ARG_SHARDS 1)
    endif()
    math(EXPR last "${ARG_SHARDS} - 1")
    foreach(shard RANGE ${last})
      set(name ${target})
      if(ARG_SHARDS GREATER 1)
        set(name ${target}.${shard})
      endif()
      add_test(NAME ${name} COMMAND ${target})
      set_tests_properties(${name} PROPERTIES ${VANTRELIX_TEST_FIXTURES}
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${shard}")
    endforeach()
    return()
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "${VANTRELIX_TEST_ENV}" ${VANTRELIX_TEST_FIXTURES})
endfunction()

# vantrelix_script_test(name command...) for end-to-end scripts.
function(vantrelix_script_test name)
  add_test(NAME ${name} COMMAND ${ARGN})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${VANTRELIX_TEST_ENV}"
                       ${VANTRELIX_TEST_FIXTURES})
endfunction()
