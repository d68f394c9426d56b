# The shell's logic and its fake: capabilities, assets, invocations, the bridge protocol, the pages' outboxes.
pkg_check_modules(SHELL_TEST_BROTLI_ENC REQUIRED IMPORTED_TARGET libbrotlienc)
ortavo_add_gtest(shell_unit_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/shell_logic_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shell_fake_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shell_page_outbox_test.cpp
  LIBS ortavo_shell PkgConfig::SHELL_TEST_BROTLI_ENC
  LABELS unit)

# Single-instance forwarding, and the checks of the menu and tray services.
ortavo_add_gtest(single_instance_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_single_instance_test.cpp
  LIBS ortavo_shell
  LABELS unit)
ortavo_add_gtest(desktop_services_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_desktop_services_test.cpp
  LIBS ortavo_shell
  LABELS unit)
