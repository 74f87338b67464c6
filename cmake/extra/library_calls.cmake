# Calls between the library's own functions go straight to them rather than through the PLT (the
# library does not expect its exported functions to be replaced by another object's), so that
# the dispatch path's small functions cost a direct call each.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  target_compile_options(brenmoor254 PRIVATE -fno-semantic-interposition)
endif()
