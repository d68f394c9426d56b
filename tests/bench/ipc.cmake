# Round trip and event throughput of the pipe client against the dev engine.
# A benchmark prints figures; it is not registered as a test.
if(TARGET benchmark::benchmark)
  file(GLOB ipc_bench_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/ipc_*.cpp)
  if(ipc_bench_sources)
    add_executable(ipc_bench ${ipc_bench_sources})
    target_link_libraries(ipc_bench PRIVATE ortavo_dev_engine ortavo_ipc ortavo_test_support benchmark::benchmark)
  endif()
endif()
