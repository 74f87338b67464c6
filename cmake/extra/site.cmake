# The demonstration site's tests: its HTTP tests in Python (both builds), and its browser tests,
# Playwright (site/node_modules, installed by scripts/install-deps) driving Debian's Chromium, in
# the normal build only. Uses BRENMOOR254_PYTHON and BRENMOOR254_PYTHON_ENV of python.cmake.
set(BRENMOOR254_SITE_ENV ${BRENMOOR254_PYTHON_ENV})
list(FILTER BRENMOOR254_SITE_ENV EXCLUDE REGEX "^PYTHONPATH=")
list(APPEND BRENMOOR254_SITE_ENV
  "PYTHONPATH=${CMAKE_SOURCE_DIR}/python:${CMAKE_SOURCE_DIR}/site:${CMAKE_SOURCE_DIR}/site/tests")
add_test(NAME site.http COMMAND ${BRENMOOR254_PYTHON} -m unittest -v test_site
         WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/site/tests)
set_tests_properties(site.http PROPERTIES ENVIRONMENT "${BRENMOOR254_SITE_ENV}")

if(NOT BRENMOOR254_SANITIZE)
  find_program(BRENMOOR254_NODE node REQUIRED)
  add_test(NAME site.browser COMMAND ${BRENMOOR254_NODE} --test ${CMAKE_SOURCE_DIR}/site/tests/browser.test.mjs
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/site)
  list(FILTER BRENMOOR254_SITE_ENV EXCLUDE REGEX "^BRENMOOR254_CONFIG=")
  set_tests_properties(site.browser PROPERTIES ENVIRONMENT
    "${BRENMOOR254_SITE_ENV};BRENMOOR254_PYTHON=${BRENMOOR254_PYTHON};BRENMOOR254_SQLITE3=sqlite3" TIMEOUT 600)
endif()
