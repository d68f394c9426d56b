# The main window's placement, the quit path and the application events, on the fake shell.
file(GLOB window_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/window_*.cpp)
ortavo_add_gtest(window_unit_tests SOURCES ${window_test_sources} LIBS ortavo_app LABELS unit)
