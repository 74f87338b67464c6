# The encoders' output buffer is made with std::basic_string::resize_and_overwrite (C++23), so
# that a long text's output is not cleared before it is written; the one file that makes it is
# compiled as C++23 where the compiler is GCC (elsewhere it falls back to resize).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
  set_source_files_properties(${CMAKE_SOURCE_DIR}/src/platform/text/escape.cpp PROPERTIES COMPILE_OPTIONS "-std=gnu++23")
endif()
