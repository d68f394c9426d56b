# Round trip and event throughput of the pipe client against the dev engine, and the idle wake-ups of the
# interface process (idle_wakes.sh). Benchmarks print figures; they are not registered as tests.
add_executable(ipc_bench ${CMAKE_CURRENT_LIST_DIR}/ipc_bench.cpp)
target_link_libraries(ipc_bench PRIVATE ortavo_dev_engine ortavo_ipc ortavo_test_support)
