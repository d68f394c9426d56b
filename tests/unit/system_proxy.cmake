# The per-user system proxy: the lease and its file, the settings' capture,
# apply and restore on the stand-in registry and options (with a crash sweep
# in child processes), the desktop's GSettings binding on a private keyfile
# backend, and the system-proxy task against an in-process dev engine.
file(GLOB system_proxy_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/system_proxy_*.cpp)
ortavo_add_gtest(system_proxy_unit_tests SOURCES ${system_proxy_test_sources} LIBS ortavo_app ortavo_dev_engine
                 LABELS unit)
