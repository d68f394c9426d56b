# Relaunch after replacement: the settling rule, and the watcher on the fake shell with injected metadata and
# interval.
file(GLOB relaunch_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/relaunch_*.cpp)
ortavo_add_gtest(relaunch_unit_tests SOURCES ${relaunch_test_sources} LIBS ortavo_app LABELS unit)
