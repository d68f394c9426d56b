# The client's whole road, end to end: WebKitWebDriver drives the real executable against the dev engine on a
# private socket folder, with a private data folder and a tray host on the test's display.
if(TARGET ortavo AND TARGET ortavo-dev-engine)
  find_package(X11)
  find_program(ROAD_E2E_NODE node)
  find_program(ROAD_E2E_DRIVER WebKitWebDriver)
  find_program(ROAD_E2E_TRAYER trayer)
  if(X11_FOUND AND ROAD_E2E_NODE AND ROAD_E2E_DRIVER AND ROAD_E2E_TRAYER)
    add_executable(road_x11 ${CMAKE_CURRENT_LIST_DIR}/road_x11.cpp)
    target_link_libraries(road_x11 PRIVATE X11::X11)
    add_test(NAME road_webdriver
      COMMAND ${ROAD_E2E_NODE} --test ${CMAKE_CURRENT_LIST_DIR}/road_webdriver.test.mjs)
    set_tests_properties(road_webdriver PROPERTIES
      LABELS e2e
      # Alone on the shared display: the test finds the client's window by its title and needs the one tray
      # selection there for its tray host.
      RUN_SERIAL TRUE
      ENVIRONMENT "ROAD_APP=$<TARGET_FILE:ortavo>;ROAD_ENGINE=$<TARGET_FILE:ortavo-dev-engine>;ROAD_X11=$<TARGET_FILE:road_x11>;ROAD_TRAYER=${ROAD_E2E_TRAYER}"
      TIMEOUT 240)
    # A first session against the demo engine: sign in, connect, traffic, disconnect.
    add_test(NAME demo_webdriver
      COMMAND ${ROAD_E2E_NODE} --test ${CMAKE_CURRENT_LIST_DIR}/demo_webdriver.test.mjs)
    set_tests_properties(demo_webdriver PROPERTIES
      LABELS e2e
      # Alone on the shared display: the road test finds the client's window by its title.
      RUN_SERIAL TRUE
      # The test reads the interface's English texts.
      ENVIRONMENT "ROAD_APP=$<TARGET_FILE:ortavo>;ROAD_ENGINE=$<TARGET_FILE:ortavo-dev-engine>;LANGUAGE=en;LC_ALL=C.UTF-8"
      TIMEOUT 180)
    # My servers against the demo engine: probe, host key, deploy, share, revoke, erase and forget.
    add_test(NAME own_servers_webdriver
      COMMAND ${ROAD_E2E_NODE} --test ${CMAKE_CURRENT_LIST_DIR}/own_servers_webdriver.test.mjs)
    set_tests_properties(own_servers_webdriver PROPERTIES
      LABELS e2e
      # Alone on the shared display: the road test finds the client's window by its title.
      RUN_SERIAL TRUE
      ENVIRONMENT "ROAD_APP=$<TARGET_FILE:ortavo>;ROAD_ENGINE=$<TARGET_FILE:ortavo-dev-engine>;LANGUAGE=en;LC_ALL=C.UTF-8"
      TIMEOUT 180)
  endif()
endif()
