# The tray: its model, glyphs and menu, the state and its refreshes, the tray commands, and the panel's requests
# and placement, on the fake shell.
file(GLOB tray_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/tray_*.cpp)
ortavo_add_gtest(tray_unit_tests SOURCES ${tray_test_sources} LIBS ortavo_app LABELS unit)
