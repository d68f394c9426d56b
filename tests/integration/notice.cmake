# The notice agent against the dev engine: its fetches, its gating, its restart and a second agent.
file(GLOB notice_integration_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/notice_*.cpp)
if(TARGET ortavo_app AND TARGET ortavo_dev_engine AND notice_integration_sources)
  ortavo_add_gtest(notice_integration_tests
    SOURCES ${notice_integration_sources}
    LIBS ortavo_app ortavo_dev_engine
    LABELS integration)
endif()
