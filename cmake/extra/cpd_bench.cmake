# The CPD statement bench runs python-docx itself, in an embedded Python interpreter (Debian's
# python3-dev and python3-docx). The bench targets are defined after this file is included, so
# the link is added at the end of the directory.
function(brenmoor254_link_cpd_bench)
  if(TARGET cpd_statement_bench)
    pkg_check_modules(PYTHON3_EMBED REQUIRED IMPORTED_TARGET python3-embed)
    target_link_libraries(cpd_statement_bench PRIVATE PkgConfig::PYTHON3_EMBED)
    add_dependencies(cpd_statement_bench cpd_template)
  endif()
endfunction()
cmake_language(DEFER CALL brenmoor254_link_cpd_bench)
