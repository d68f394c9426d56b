# The command table and its dispatcher, on the fake shell.
file(GLOB commands_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/commands_*.cpp)
ortavo_add_gtest(commands_unit_tests SOURCES ${commands_test_sources} LIBS ortavo_app LABELS unit)
