# The tray icon, menus and desktop notifications of the GTK shell, each on a display or bus of its own.
pkg_check_modules(TRAY_TEST_X11 REQUIRED IMPORTED_TARGET x11 xtst)
ortavo_add_gtest(tray_gui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tray_icon_test.cpp
  LIBS ortavo_shell_gtk PkgConfig::TRAY_TEST_X11
  LABELS gui)

ortavo_add_gtest(notifications_gui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tray_notifications_test.cpp
  LIBS ortavo_shell_gtk
  LABELS gui)
# It also runs the executable's notice agent against the dev engine.
add_dependencies(notifications_gui_tests ortavo ortavo-dev-engine)
target_compile_definitions(notifications_gui_tests PRIVATE ORTAVO_EXECUTABLE="$<TARGET_FILE:ortavo>"
                           ORTAVO_DEV_ENGINE="$<TARGET_FILE:ortavo-dev-engine>")

# The tray whole on the real shell: the host's set-up, trayer as the tray host, a fixture page for the windows.
pkg_check_modules(TRAY_GUI_BROTLI_ENC REQUIRED IMPORTED_TARGET libbrotlienc)
function(tray_app_gui_test name source)
  ortavo_add_gtest(${name}
    SOURCES ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${source}
    LIBS ortavo_app ortavo_shell_gtk PkgConfig::TRAY_TEST_X11 PkgConfig::TRAY_GUI_BROTLI_ENC
    LABELS gui)
  target_compile_definitions(${name} PRIVATE TRAY_FIXTURES="${CMAKE_CURRENT_FUNCTION_LIST_DIR}/fixtures")
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
endfunction()
tray_app_gui_test(tray_panel_gui_tests tray_panel_gui_test.cpp)

# The StatusNotifierItem against a watcher and host of our own on the private session bus.
ortavo_add_gtest(tray_sni_gui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tray_sni_test.cpp
  LIBS ortavo_shell_gtk PkgConfig::TRAY_TEST_X11
  LABELS gui)

# The tray picture's forms; no display needed, but the toolkit's pixbufs.
ortavo_add_gtest(tray_picture_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tray_picture_test.cpp
  LIBS ortavo_shell_gtk
  LABELS gui)
target_compile_definitions(tray_picture_tests PRIVATE ORTAVO_TRAY_PNG="${PROJECT_SOURCE_DIR}/icons/ortavo-tray-32.png")

# The tray against real StatusNotifierItem hosts from Debian (gtk-sni-tray-standalone with
# status-notifier-watcher, and xfce4-panel's status tray), driven by xdotool as a person would.
tray_app_gui_test(tray_sni_host_gui_tests tray_sni_host_test.cpp)
