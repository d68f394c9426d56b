# WebDriver smoke test of the real shell: WebKitWebDriver drives a small shell executable.
pkg_check_modules(SHELL_E2E_BROTLI_ENC REQUIRED IMPORTED_TARGET libbrotlienc)
add_executable(shell_e2e_app ${CMAKE_CURRENT_LIST_DIR}/shell_e2e_app.cpp)
target_link_libraries(shell_e2e_app PRIVATE ortavo_shell_gtk PkgConfig::SHELL_E2E_BROTLI_ENC)
target_include_directories(shell_e2e_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../gui)
find_program(SHELL_E2E_NODE node REQUIRED)
find_program(SHELL_E2E_DRIVER WebKitWebDriver REQUIRED)
add_test(NAME shell_webdriver_smoke
  COMMAND ${SHELL_E2E_NODE} --test ${CMAKE_CURRENT_LIST_DIR}/shell_webdriver.test.mjs)
set_tests_properties(shell_webdriver_smoke PROPERTIES
  LABELS e2e
  ENVIRONMENT "SHELL_E2E_APP=$<TARGET_FILE:shell_e2e_app>"
  TIMEOUT 180)
