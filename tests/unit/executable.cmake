# The executable's dynamic symbol table holds only what it imports: nothing loads symbols from it, so none of
# our own code may be exported there.
find_program(EXECUTABLE_TEST_NM nm REQUIRED)
add_test(NAME executable_exports_nothing_of_ours
  COMMAND ${CMAKE_COMMAND} -DNM=${EXECUTABLE_TEST_NM} -DEXECUTABLE=$<TARGET_FILE:ortavo>
          -P ${PROJECT_SOURCE_DIR}/cmake/check_no_exports.cmake)
