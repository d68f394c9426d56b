# The notice agent against the dev engine: its fetches, its gating, its restart and a second agent.
file(GLOB notice_integration_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/notice_*.cpp)
ortavo_add_gtest(notice_integration_tests
  SOURCES ${notice_integration_sources}
  LIBS ortavo_app ortavo_dev_engine
  LABELS integration)
# It also runs the executable itself in its notice-agent mode.
add_dependencies(notice_integration_tests ortavo)
target_compile_definitions(notice_integration_tests PRIVATE ORTAVO_EXECUTABLE="$<TARGET_FILE:ortavo>")
