# The real shell under a virtual display: a fixture page served from memory talks to the host.
pkg_check_modules(SHELL_GUI_BROTLI_ENC REQUIRED IMPORTED_TARGET libbrotlienc)
ortavo_add_gtest(shell_gui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_bridge_test.cpp
  LIBS ortavo_shell_gtk PkgConfig::SHELL_GUI_BROTLI_ENC
  LABELS gui)
target_compile_definitions(shell_gui_tests PRIVATE SHELL_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/fixtures")
target_include_directories(shell_gui_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})

# The pointer is driven through the X test extension, as a person's press and drag would be; the display has one
# pointer, so these run alone on it.
pkg_check_modules(SHELL_GUI_XTEST REQUIRED IMPORTED_TARGET x11 xtst)
add_executable(window_drag_gui_tests ${CMAKE_CURRENT_LIST_DIR}/window_drag_test.cpp)
target_link_libraries(window_drag_gui_tests PRIVATE ortavo_shell_gtk PkgConfig::SHELL_GUI_BROTLI_ENC
                      PkgConfig::SHELL_GUI_XTEST ortavo_test_home GTest::gtest GTest::gtest_main)
gtest_discover_tests(window_drag_gui_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS gui RUN_SERIAL TRUE)
target_compile_definitions(window_drag_gui_tests PRIVATE SHELL_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/fixtures")
target_include_directories(window_drag_gui_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
