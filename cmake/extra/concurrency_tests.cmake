# The concurrency tests fill documents from the CPD template and run the brenmoor254 command as
# other processes. The test targets are defined after this file is included.
function(brenmoor254_concurrency_test_deps)
  if(TARGET test_concurrency)
    add_dependencies(test_concurrency cpd_template brenmoor254_cli)
  endif()
  if(TARGET test_utilities)
    add_dependencies(test_utilities brenmoor254_cli)
  endif()
endfunction()
cmake_language(DEFER CALL brenmoor254_concurrency_test_deps)
