# The executable's dynamic symbol table holds only what it imports: nothing loads symbols from it, so none of
# our own code may be exported there.
find_program(EXECUTABLE_TEST_NM nm REQUIRED)
add_test(NAME executable_exports_nothing_of_ours
  COMMAND ${CMAKE_COMMAND} -DNM=${EXECUTABLE_TEST_NM} -DEXECUTABLE=$<TARGET_FILE:ortavo>
          -P ${PROJECT_SOURCE_DIR}/cmake/check_no_exports.cmake)
# The interface's module exports its entry point alone: its copies of our libraries stay its own, apart from the
# executable's.
add_test(NAME interface_module_exports_its_entry_alone
  COMMAND ${CMAKE_COMMAND} -DNM=${EXECUTABLE_TEST_NM} -DEXECUTABLE=$<TARGET_FILE:ortavo_interface>
          -DALLOW=ortavo_interface_main -P ${PROJECT_SOURCE_DIR}/cmake/check_no_exports.cmake)
