# The web views' network guard over real loopback sockets: which tunnels it opens, and that they carry bytes.
ortavo_add_gtest(egress_tunnel_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/egress_tunnel_test.cpp
  LIBS ortavo_shell_gtk
  LABELS integration)
