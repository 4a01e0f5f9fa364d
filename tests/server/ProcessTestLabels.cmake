# Read by ctest after the server tests are discovered.
if(server_process_tests)
  set_tests_properties(${server_process_tests} PROPERTIES LABELS "server;e2e")
endif()
