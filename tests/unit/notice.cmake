# The notice agent's pure parts: the cursor codec, the date filter, the language pick, the gating rules and the
# handling of one answer's notices.
file(GLOB notice_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/notice_*.cpp)
ortavo_add_gtest(notice_unit_tests SOURCES ${notice_test_sources} LIBS ortavo_app LABELS unit)
