# The Python package's tests: each unittest module of tests/python is one CTest test, run by
# Debian's interpreter (its python3-* packages are the ones the tests may use) against this build's
# library and command. The sanitizer build preloads the sanitizer runtime (and libstdc++, whose
# throw the runtime intercepts) into the interpreter, which is not built with it; the interpreter's
# own allocations at exit are not the component's, so leak checks stay with the C tests.
set(BRENMOOR254_PYTHON /usr/bin/python3 CACHE FILEPATH "The Python interpreter of the Python tests and the site")
set(BRENMOOR254_PYTHON_ENV
  "PYTHONPATH=${CMAKE_SOURCE_DIR}/python:${CMAKE_SOURCE_DIR}/tests/python"
  "PYTHONDONTWRITEBYTECODE=1"
  "BRENMOOR254_LIBRARY=$<TARGET_FILE:brenmoor254>"
  "BRENMOOR254_COMMAND=$<TARGET_FILE:brenmoor254_cli>"
  "BRENMOOR254_TEMPLATE=${CMAKE_BINARY_DIR}/templates/cpd-statement.dotx"
  "BRENMOOR254_CONFIG=/nonexistent/brenmoor254.conf")
if(BRENMOOR254_SANITIZE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                  OUTPUT_VARIABLE BRENMOOR254_ASAN_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.so
                  OUTPUT_VARIABLE BRENMOOR254_STDCXX OUTPUT_STRIP_TRAILING_WHITESPACE)
  list(APPEND BRENMOOR254_PYTHON_ENV "LD_PRELOAD=${BRENMOOR254_ASAN_RUNTIME} ${BRENMOOR254_STDCXX}"
       "ASAN_OPTIONS=detect_leaks=0")
endif()

file(GLOB PYTHON_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/python/test_*.py)
foreach(t ${PYTHON_TESTS})
  get_filename_component(module ${t} NAME_WE)
  add_test(NAME python.${module} COMMAND ${BRENMOOR254_PYTHON} -m unittest -v ${module}
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/python)
  set_tests_properties(python.${module} PROPERTIES ENVIRONMENT "${BRENMOOR254_PYTHON_ENV}")
endforeach()
