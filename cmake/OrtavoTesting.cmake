# ortavo_add_gtest(NAME SOURCES ... LIBS ... LABELS ...): one GoogleTest executable,
# its cases registered with CTest. Label display tests "gui" and end-to-end tests "e2e":
# the sanitizer run leaves those two out. Each test process runs with a private HOME and XDG folders
# (tests/support/private_home.cpp).
function(ortavo_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ortavo_test_support ortavo_test_home GTest::gmock GTest::gtest
                                        GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABELS}")
endfunction()
