ortavo_add_gtest(ortavo_common_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/common_json_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/common_text_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/common_io_error_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/common_async_test.cpp
  LIBS ortavo_common
  LABELS unit)
