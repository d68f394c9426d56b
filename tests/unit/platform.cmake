ortavo_add_gtest(ortavo_platform_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/platform_files_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform_locale_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform_process_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform_registry_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform_spawn_test.cpp
  LIBS ortavo_platform
  LABELS unit)

# The GTK dialogs need GTK even when they fall back to text; keep them out of the sanitizer run.
ortavo_add_gtest(ortavo_platform_gui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform_message_box_test.cpp
  LIBS ortavo_platform_gui
  LABELS gui)
