# app_icons for 256 names, cold and warm icon cache, next to one extraction and one read of the remembered
# programs file. A benchmark prints figures; it is not registered as a test.
file(GLOB programs_bench_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/programs_*.cpp)
add_executable(programs_bench ${programs_bench_sources})
target_include_directories(programs_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/unit)
target_link_libraries(programs_bench PRIVATE ortavo_app benchmark::benchmark)
