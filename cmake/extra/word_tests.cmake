# The document tests read saved packages back with libzip and pugixml (tests/support/docx_reader)
# and use the CPD template. The test targets are defined after this file is included, so the
# link is added at the end of the directory.
function(brenmoor254_link_package_readers)
  target_link_libraries(test_support PUBLIC PkgConfig::PUGIXML PkgConfig::LIBZIP)
  foreach(t test_platform_word test_documents)
    if(TARGET ${t})
      add_dependencies(${t} cpd_template)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER CALL brenmoor254_link_package_readers)
