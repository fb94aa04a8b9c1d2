# Shared test registration: every test runs headless and, in the sanitizer
# build, with the leak suppressions for the system libraries we do not own.
find_package(GTest REQUIRED)
include(GoogleTest)

set(VANTRELIX_TEST_ENV
    "QT_QPA_PLATFORM=offscreen"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

# vantrelix_gtest(target src... LIBS lib...)
function(vantrelix_gtest target)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${target} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "${VANTRELIX_TEST_ENV}")
endfunction()

# vantrelix_script_test(name command...) for end-to-end scripts.
function(vantrelix_script_test name)
  add_test(NAME ${name} COMMAND ${ARGN})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${VANTRELIX_TEST_ENV}")
endfunction()
