# The host's quit on the real shell: the stop signals that end a session.
ortavo_add_gtest(quit_gui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/quit_signal_test.cpp
  LIBS ortavo_app ortavo_shell_gtk
  LABELS gui)
