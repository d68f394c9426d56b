# The dev engine on its own, and the pipe client against it, over real sockets.
ortavo_add_gtest(ipc_dev_engine_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ipc_dev_engine_test.cpp
  LIBS ortavo_dev_engine
  LABELS integration)
ortavo_add_gtest(ipc_client_integration_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ipc_client_test.cpp
  LIBS ortavo_dev_engine ortavo_ipc
  LABELS integration)
