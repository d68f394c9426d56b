# Fails when the executable exports a symbol of its own code (names mangled from the ortavo namespaces or
# asio, which only our code instantiates).
execute_process(COMMAND ${NM} -D --defined-only ${EXECUTABLE} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm could not read ${EXECUTABLE}")
endif()
string(REGEX MATCHALL "[^\n]*(ortavo|asio)[^\n]*" ours "${symbols}")
list(LENGTH ours count)
if(count GREATER 0)
  list(GET ours 0 first)
  message(FATAL_ERROR "the executable exports ${count} symbols of its own, the first: ${first}")
endif()
