ortavo_add_gtest(ortavo_platform_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/platform_files_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform_process_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform_registry_test.cpp
  LIBS ortavo_platform
  LABELS unit)
