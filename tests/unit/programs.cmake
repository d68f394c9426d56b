# Program names, remembered paths, the icon readers and cache, program resolution and the programs commands on
# the fake shell, against the real process table and private folders.
file(GLOB programs_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/programs_*.cpp)
ortavo_add_gtest(programs_unit_tests SOURCES ${programs_test_sources} LIBS ortavo_app LABELS unit)
