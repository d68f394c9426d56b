# The service bridge: the generic call and its error mapping, the commands that
# carry secrets, the secret-operation document and the service-link task, on
# the fake shell and, where requests travel, an in-process dev engine.
file(GLOB bridge_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/bridge_*.cpp)
ortavo_add_gtest(bridge_unit_tests SOURCES ${bridge_test_sources} LIBS ortavo_app ortavo_dev_engine LABELS unit)
