# The service bridge over the real pipe client and the dev engine: the
# service-link task relaying a live event stream across an engine restart.
file(GLOB bridge_integration_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/bridge_*.cpp)
ortavo_add_gtest(bridge_integration_tests
  SOURCES ${bridge_integration_sources}
  LIBS ortavo_app ortavo_dev_engine
  LABELS integration)
