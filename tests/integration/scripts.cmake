# The README's commands themselves: the set-up refuses a Node.js older than the front-end needs before it installs
# anything.
add_test(NAME setup_node_check COMMAND ${CMAKE_CURRENT_LIST_DIR}/setup_node_check.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(setup_node_check PROPERTIES LABELS integration)
