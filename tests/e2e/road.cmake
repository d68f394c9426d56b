# The client's whole road, end to end: WebKitWebDriver drives the real executable against the dev engine on a
# private socket folder, with a private data folder and a tray host on the test's display.
# scripts/setup installs every tool: a missing one fails the configuration instead of dropping the test.
find_package(X11 REQUIRED)
find_program(ROAD_E2E_NODE node REQUIRED)
find_program(ROAD_E2E_DRIVER WebKitWebDriver REQUIRED)
find_program(ROAD_E2E_TRAYER trayer REQUIRED)
add_executable(road_x11 ${CMAKE_CURRENT_LIST_DIR}/road_x11.cpp)
target_link_libraries(road_x11 PRIVATE X11::X11)
# A Windows program file with icons, for the split-tunnel test's running program.
add_executable(program_icon_fixture ${CMAKE_CURRENT_LIST_DIR}/program_icon_fixture.cpp)
target_link_libraries(program_icon_fixture PRIVATE ortavo_platform GTest::gtest)
add_test(NAME road_webdriver
  COMMAND ${ROAD_E2E_NODE} --test ${CMAKE_CURRENT_LIST_DIR}/road_webdriver.test.mjs)
set_tests_properties(road_webdriver PROPERTIES
  LABELS e2e
  # Alone on the shared display: the test finds the client's window by its title and needs the one tray
  # selection there for its tray host.
  RUN_SERIAL TRUE
  ENVIRONMENT "ROAD_APP=$<TARGET_FILE:ortavo>;ROAD_ENGINE=$<TARGET_FILE:ortavo-dev-engine>;ROAD_X11=$<TARGET_FILE:road_x11>;ROAD_TRAYER=${ROAD_E2E_TRAYER}"
  TIMEOUT 240)

# An end-to-end test of the client against the demo engine, reading the interface's English texts; further
# arguments are more NAME=VALUE settings of its environment. Each runs alone on the shared display: it finds the
# client's window by its title.
function(ortavo_demo_webdriver_test name file timeout)
  set(environment "ROAD_APP=$<TARGET_FILE:ortavo>;ROAD_ENGINE=$<TARGET_FILE:ortavo-dev-engine>;LANGUAGE=en;LC_ALL=C.UTF-8"
      ${ARGN})
  add_test(NAME ${name} COMMAND ${ROAD_E2E_NODE} --test ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${file})
  set_tests_properties(${name} PROPERTIES
    LABELS e2e
    RUN_SERIAL TRUE
    ENVIRONMENT "${environment}"
    TIMEOUT ${timeout})
endfunction()

# One session against the demo engine each: sign in, connect, traffic, disconnect; the home globe drawn, and still
# under the desktop's reduced motion; a split-tunnel set edited (a domain rule the engine validates and a running
# program, saved and kept); the support chat against its stand-in (a ticket, the agent's answer, a detached
# window); the settings pages, the language and theme switches and the quit question, with screenshots into the
# build; a proxy added from pasted text and a device revoked; My servers (probe, host key, deploy, share, revoke,
# erase and forget).
ortavo_demo_webdriver_test(demo_webdriver demo_webdriver.test.mjs 180)
ortavo_demo_webdriver_test(globe_webdriver globe_webdriver.test.mjs 180)
ortavo_demo_webdriver_test(split_tunnel_webdriver split_tunnel_webdriver.test.mjs 120
  ROAD_ICON_FIXTURE=$<TARGET_FILE:program_icon_fixture>)
# A split-tunnel set shared, and its link given to a second launch while the window is in the tray: previewed, then
# confirmed and kept.
ortavo_demo_webdriver_test(split_share_webdriver split_share_webdriver.test.mjs 120
  ROAD_X11=$<TARGET_FILE:road_x11> ROAD_TRAYER=${ROAD_E2E_TRAYER})
ortavo_demo_webdriver_test(support_webdriver support_webdriver.test.mjs 120)
ortavo_demo_webdriver_test(screens_webdriver screens_webdriver.test.mjs 900
  ORTAVO_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots)
# The network-blocked and mandatory-update gates, played by the demo engine's controls, with screenshots into the
# build.
ortavo_demo_webdriver_test(gates_webdriver gates_webdriver.test.mjs 180
  ORTAVO_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots)
ortavo_demo_webdriver_test(proxies_devices_webdriver proxies_devices_webdriver.test.mjs 120)
ortavo_demo_webdriver_test(own_servers_webdriver own_servers_webdriver.test.mjs 180)

# An engine event flood (200,000 events of 4 KB) reaches the page whole and in order while the interface process
# stays within a bound; alone, since it loads the machine and reads the process's memory.
add_test(NAME event_flood_webdriver
  COMMAND ${ROAD_E2E_NODE} --test ${CMAKE_CURRENT_LIST_DIR}/event_flood_webdriver.test.mjs)
set_tests_properties(event_flood_webdriver PROPERTIES
  LABELS e2e
  RUN_SERIAL TRUE
  ENVIRONMENT "ROAD_APP=$<TARGET_FILE:ortavo>;ROAD_ENGINE=$<TARGET_FILE:ortavo-dev-engine>"
  TIMEOUT 600)
