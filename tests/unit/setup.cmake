# The set-up hook on the fake shell, with the service client pointed at a folder where no engine listens.
file(GLOB setup_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/setup_*.cpp)
ortavo_add_gtest(setup_unit_tests SOURCES ${setup_test_sources} LIBS ortavo_app LABELS unit)
