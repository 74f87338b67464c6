# libFuzzer targets: every fuzz/<name>_fuzz.cpp becomes fuzz/<name>_fuzz in the build folder, linked
# with the library, the page-script host and the fuzz support. Only with BRENMOOR254_FUZZ=ON and
# clang; `make fuzz` configures such a build (clang, ASan+UBSan, coverage for libFuzzer) and runs
# each target on its corpus (scripts/run-fuzz).
option(BRENMOOR254_FUZZ "Build the libFuzzer targets of fuzz/" OFF)
if(BRENMOOR254_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "The fuzz targets need clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++-14")
  endif()
  file(GLOB FUZZ_SUPPORT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/support/*.cpp)
  add_library(fuzz_support STATIC ${FUZZ_SUPPORT_SOURCES})
  target_include_directories(fuzz_support PUBLIC ${CMAKE_SOURCE_DIR}/fuzz ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(fuzz_support PUBLIC brenmoor254 brenmoor254_host
    PkgConfig::SQLITE3 PkgConfig::PUGIXML PkgConfig::LIBZIP)
  target_compile_definitions(fuzz_support PUBLIC
    BRENMOOR254_SOURCE_DIR="${CMAKE_SOURCE_DIR}" BRENMOOR254_BINARY_DIR="${CMAKE_BINARY_DIR}")

  file(GLOB FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*_fuzz.cpp)
  add_custom_target(fuzz_targets)
  foreach(src ${FUZZ_SOURCES})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE fuzz_support)
    add_dependencies(fuzz_targets ${name})
    if(TARGET cpd_template)
      add_dependencies(${name} cpd_template)
    endif()
  endforeach()
endif()
