# The demonstration site's tests: its HTTP tests in Python (both builds). Uses BRENMOOR254_PYTHON and
# BRENMOOR254_PYTHON_ENV of python.cmake.
set(BRENMOOR254_SITE_ENV ${BRENMOOR254_PYTHON_ENV})
list(FILTER BRENMOOR254_SITE_ENV EXCLUDE REGEX "^PYTHONPATH=")
list(APPEND BRENMOOR254_SITE_ENV
  "PYTHONPATH=${CMAKE_SOURCE_DIR}/python:${CMAKE_SOURCE_DIR}/site:${CMAKE_SOURCE_DIR}/site/tests")
add_test(NAME site.http COMMAND ${BRENMOOR254_PYTHON} -m unittest -v test_site
         WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/site/tests)
set_tests_properties(site.http PROPERTIES ENVIRONMENT "${BRENMOOR254_SITE_ENV}")

