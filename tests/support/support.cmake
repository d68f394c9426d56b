# What the tests share: a scratch folder, eventually(), a fast client configuration, a fixed clock.
# Every test executable links it (cmake/OrtavoTesting.cmake).
add_library(ortavo_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/scratch.cpp)
target_include_directories(ortavo_test_support PUBLIC ${PROJECT_SOURCE_DIR})
# A private HOME and XDG folders for each test process, linked into every test executable.
add_library(ortavo_test_home OBJECT ${CMAKE_CURRENT_LIST_DIR}/private_home.cpp)
