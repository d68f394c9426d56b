# Idle cost: the yardstick of a connected face, a bare web view whose one line changes once a second. Built for
# tests/bench/idle_wakes.sh, which prints its cost beside the client's; not registered as a test.
add_executable(idle_tick_view ${CMAKE_CURRENT_LIST_DIR}/idle_tick_view.cpp)
target_link_libraries(idle_tick_view PRIVATE ortavo_shell_gtk)
