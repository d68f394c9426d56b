# Start-up measurement: first paint of the real client next to a bare web view loading the same page, with and
# without a tray host. A benchmark that prints figures; it is not registered as a test. Run it as
#   scripts/with-display build/tests/startup_bench build/src/ortavo build/tests/startup_bare_view \
#     build/tools/dev-engine/ortavo-dev-engine
find_package(X11 REQUIRED)
add_executable(startup_bare_view ${CMAKE_CURRENT_LIST_DIR}/startup_bare_view.cpp)
target_link_libraries(startup_bare_view PRIVATE ortavo_app ortavo_shell_gtk ortavo_assets)
# It asks the same GL probe as the client, to compose its web view as the client's are.
target_compile_definitions(startup_bare_view PRIVATE ORTAVO_GL_PROBE="$<TARGET_FILE:ortavo-gl-probe>")
add_dependencies(startup_bare_view ortavo-gl-probe)
add_executable(startup_bench ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp)
target_link_libraries(startup_bench PRIVATE X11::X11)
