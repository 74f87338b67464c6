# The C interface: its implementation goes into the shared library, its header is public, and its
# tests are C programs (one CTest test per case of tests/capi/c_interface_test.c).
enable_language(C)
set(CMAKE_C_STANDARD 99)
set(CMAKE_C_STANDARD_REQUIRED ON)
set(CMAKE_C_EXTENSIONS OFF)

file(GLOB CAPI_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/capi/*.cpp)
target_sources(brenmoor254 PRIVATE ${CAPI_SOURCES})
target_include_directories(brenmoor254 PUBLIC $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include>)

add_executable(test_capi ${CMAKE_SOURCE_DIR}/tests/capi/c_interface_test.c)
target_include_directories(test_capi PRIVATE ${CMAKE_SOURCE_DIR}/include)
target_link_libraries(test_capi PRIVATE brenmoor254 Threads::Threads)

# The case names are read from the test's table, so a new case needs no line here.
file(STRINGS ${CMAKE_SOURCE_DIR}/tests/capi/c_interface_test.c CAPI_CASE_LINES REGEX "^    {\"[a-z0-9_]+\", case_")
foreach(line ${CAPI_CASE_LINES})
  string(REGEX REPLACE "^    {\"([a-z0-9_]+)\".*" "\\1" name "${line}")
  add_test(NAME capi.${name} COMMAND test_capi ${name})
  set_tests_properties(capi.${name} PROPERTIES ENVIRONMENT "BRENMOOR254_CONFIG=/nonexistent/brenmoor254.conf")
endforeach()

# The call from Python is measured by a Python program (bench/capi_python_bench.py, run by Debian's
# interpreter as a site runs it) that has the direct C++ call beside it in the same process: a small
# library of that loop, kept out of build/bench, where every file is run as a bench.
if(BRENMOOR254_BENCH)
  add_library(bench_direct_calls SHARED ${CMAKE_SOURCE_DIR}/bench/python/direct_calls.cpp)
  target_link_libraries(bench_direct_calls PRIVATE brenmoor254)
  set_target_properties(bench_direct_calls PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-lib)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/bench/capi_python_bench
       CONTENT "#!/bin/sh\nexec /usr/bin/python3 ${CMAKE_SOURCE_DIR}/bench/capi_python_bench.py --source ${CMAKE_SOURCE_DIR} --library $<TARGET_FILE:brenmoor254> --direct $<TARGET_FILE:bench_direct_calls>\n"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()
