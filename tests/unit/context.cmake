# The application context and the embedded front-end table.
if(TARGET ortavo_app AND TARGET ortavo_assets AND TARGET ortavo_shell)
  ortavo_add_gtest(context_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/context_test.cpp
    LIBS ortavo_app ortavo_assets ortavo_shell
    LABELS unit)
endif()

if(TARGET ortavo_shell)
  ortavo_add_gtest(single_instance_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/context_single_instance_test.cpp
    LIBS ortavo_shell
    LABELS unit)
endif()

if(TARGET ortavo_shell)
  ortavo_add_gtest(desktop_services_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/context_desktop_services_test.cpp
    LIBS ortavo_shell
    LABELS unit)
endif()
