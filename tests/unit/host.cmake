# The host application's modules: data folder, error records, journal,
# settings, deep-link holder, process entry.
file(GLOB host_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/host_*.cpp)
ortavo_add_gtest(host_unit_tests SOURCES ${host_test_sources} LIBS ortavo_app LABELS unit)
