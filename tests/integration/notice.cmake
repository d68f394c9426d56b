# The notice agent against the dev engine: its fetches, its gating, its restart and a second agent.
file(GLOB notice_integration_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/notice_*.cpp)
list(REMOVE_ITEM notice_integration_sources ${CMAKE_CURRENT_LIST_DIR}/notice_agent_process_test.cpp)
ortavo_add_gtest(notice_integration_tests
  SOURCES ${notice_integration_sources}
  LIBS ortavo_app ortavo_dev_engine
  LABELS integration)

# The real executable's agent ends with the user's session: its session bus gone, a hang-up, a termination.
# Labelled e2e: it runs the whole executable, which the sanitizer build does not run.
find_program(NOTICE_DBUS_DAEMON dbus-daemon REQUIRED)
add_test(NAME notice_agent_session
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/notice_agent_session.sh $<TARGET_FILE:ortavo> ${NOTICE_DBUS_DAEMON})
set_tests_properties(notice_agent_session PROPERTIES LABELS e2e TIMEOUT 120)

# The real executable in its notice-agent mode, without the interface's module beside it; e2e as above.
ortavo_add_gtest(notice_agent_process_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/notice_agent_process_test.cpp
  LIBS ortavo_dev_engine
  LABELS e2e)
add_dependencies(notice_agent_process_tests ortavo)
target_compile_definitions(notice_agent_process_tests PRIVATE ORTAVO_EXECUTABLE="$<TARGET_FILE:ortavo>")
