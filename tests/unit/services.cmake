# The host's desktop services: web addresses, toasts, power, the clipboard, the
# elevated helper, files and attachments, deep links and the legacy outbox,
# with fakes of the desktop and the real helper program.
file(GLOB services_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/services_*.cpp)
ortavo_add_gtest(services_unit_tests SOURCES ${services_test_sources} LIBS ortavo_app LABELS unit)
target_compile_definitions(services_unit_tests PRIVATE ORTAVO_ELEVATED_HELPER="$<TARGET_FILE:ipcctl-elevated>")
add_dependencies(services_unit_tests ipcctl-elevated)
