# The application context and the embedded front-end table.
ortavo_add_gtest(context_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/context_test.cpp
  LIBS ortavo_app ortavo_assets ortavo_shell
  LABELS unit)
