# The recording ODBC driver of the SQL Server statement tests (tests/platform/db/odbc/recording_driver):
# a module the unixODBC driver manager loads, never linked into a program. -Bsymbolic keeps its
# calls to its own entry points inside it (they share their names with the driver manager's).
function(brenmoor254_recording_driver)
  set(dir ${CMAKE_SOURCE_DIR}/tests/platform/db/odbc/recording_driver)
  add_library(recording_driver MODULE ${dir}/recording_driver.cpp)
  # unixODBC's headers only (in the compiler's path): the driver manager's library is not linked in
  target_link_options(recording_driver PRIVATE -Wl,-Bsymbolic)
  set_target_properties(recording_driver PROPERTIES PREFIX lib)
  if(TARGET test_platform_db_odbc_recording_driver)
    add_dependencies(test_platform_db_odbc_recording_driver recording_driver)
    target_compile_definitions(test_platform_db_odbc_recording_driver PRIVATE
      RECORDING_DRIVER_PATH="$<TARGET_FILE:recording_driver>")
    target_link_libraries(test_platform_db_odbc_recording_driver PRIVATE ${CMAKE_DL_LIBS})
  endif()
endfunction()
cmake_language(DEFER CALL brenmoor254_recording_driver)
