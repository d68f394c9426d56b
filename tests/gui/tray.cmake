# The tray icon, menus and desktop notifications of the GTK shell, each on a display or bus of its own.
if(TARGET ortavo_shell_gtk)
  pkg_check_modules(TRAY_TEST_X11 REQUIRED IMPORTED_TARGET x11 xtst)
  ortavo_add_gtest(tray_gui_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tray_icon_test.cpp
    LIBS ortavo_shell_gtk PkgConfig::TRAY_TEST_X11
    LABELS gui)
endif()

if(TARGET ortavo_shell_gtk)
  ortavo_add_gtest(notifications_gui_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tray_notifications_test.cpp
    LIBS ortavo_shell_gtk
    LABELS gui)
endif()
