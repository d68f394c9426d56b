# The pipe client against the dev engine over real sockets, and the dev engine itself.
file(GLOB ipc_integration_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/ipc_*.cpp)
ortavo_add_gtest(ipc_integration_tests
  SOURCES ${ipc_integration_sources}
  LIBS ortavo_dev_engine ortavo_ipc
  LABELS integration)
