# The ODBC engine (unixODBC) of the database client: SQL Server through FreeTDS, PostgreSQL
# through psqlODBC.
pkg_check_modules(ODBC REQUIRED IMPORTED_TARGET odbc)
target_link_libraries(brenmoor254 PRIVATE PkgConfig::ODBC)

# The test run's PostgreSQL server: a CTest fixture started before the tests that need it and
# stopped after them, also when they fail. Test groups listed here require it.
set(POSTGRES_FIXTURE_STATE ${CMAKE_BINARY_DIR}/postgres-fixture/server.ini)
set(BRENMOOR254_TEST_PROPERTIES_platform_db_odbc FIXTURES_REQUIRED postgres)
set(BRENMOOR254_TEST_PROPERTIES_host FIXTURES_REQUIRED postgres)
# Test programs whose tests touch the database run twice: on the embedded file and, with
# BRENMOOR254_TEST_ENGINE=postgresql, on the test run's PostgreSQL server (tests named "PG.*",
# label postgresql). BRENMOOR254_TEST_POSTGRES=OFF leaves the second run out.
option(BRENMOOR254_TEST_POSTGRES "Run the class suites on PostgreSQL too" ON)
if(BRENMOOR254_TEST_POSTGRES)
  set(BRENMOOR254_POSTGRES_SUITES contacts dedupe documents forms frame mailmerge reports robustness host platform_db)
endif()
function(brenmoor254_postgres_fixture)
  pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)
  target_link_libraries(test_support PUBLIC PkgConfig::LIBPQ)
  add_executable(postgres_fixture ${CMAKE_SOURCE_DIR}/tests/fixtures/postgres_fixture.cpp)
  target_link_libraries(postgres_fixture PRIVATE test_support)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/postgres-fixture)
  # page threads in a process of their own, for the concurrency test on a server database
  add_executable(address_editor ${CMAKE_SOURCE_DIR}/tests/fixtures/address_editor.cpp)
  target_link_libraries(address_editor PRIVATE test_support)
  if(TARGET test_platform_db_odbc)
    add_dependencies(test_platform_db_odbc address_editor)
  endif()
  add_test(NAME postgres_start COMMAND postgres_fixture start ${POSTGRES_FIXTURE_STATE})
  add_test(NAME postgres_stop COMMAND postgres_fixture stop ${POSTGRES_FIXTURE_STATE})
  set_tests_properties(postgres_start PROPERTIES FIXTURES_SETUP postgres TIMEOUT 300)
  set_tests_properties(postgres_stop PROPERTIES FIXTURES_CLEANUP postgres TIMEOUT 300)
endfunction()
cmake_language(DEFER CALL brenmoor254_postgres_fixture)

# The server schemas (schema/postgresql, schema/sqlserver) are compiled in as the embedded one is.
foreach(engine postgresql sqlserver)
  file(GLOB ${engine}_SCHEMA_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/schema/${engine}/*.sql)
  set(${engine}_SCHEMA_CPP ${CMAKE_BINARY_DIR}/generated/${engine}_schema_files.cpp)
  add_custom_command(
    OUTPUT ${${engine}_SCHEMA_CPP}
    COMMAND ${CMAKE_COMMAND} -DOUT=${${engine}_SCHEMA_CPP} -DDIR=${CMAKE_SOURCE_DIR}/schema/${engine}
            -DFUNCTION=${engine}_schema_files -P ${CMAKE_SOURCE_DIR}/cmake/embed_schema.cmake
    DEPENDS ${${engine}_SCHEMA_FILES} ${CMAKE_SOURCE_DIR}/schema/20_procedures.sql ${CMAKE_SOURCE_DIR}/cmake/embed_schema.cmake
    COMMENT "Embedding schema/${engine}/*.sql")
  target_sources(brenmoor254 PRIVATE ${${engine}_SCHEMA_CPP})
endforeach()
