# Installation as a Debian site expects it: `make install` (GNU directories, PREFIX, DESTDIR), the
# pkg-config and CMake packages, and the .deb that `make deb` builds with CPack.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(BRENMOOR254_FULL_DATADIR ${CMAKE_INSTALL_FULL_DATADIR}/brenmoor254)
set(BRENMOOR254_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/brenmoor254)
set(BRENMOOR254_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(BRENMOOR254_MAINTAINER "brenmoor254 developers <brenmoor254@example.org>" CACHE STRING
    "Maintainer named in the Debian package and its changelog")

# Programs built against the installed headers need C++20, which the imported target carries.
target_compile_features(brenmoor254 INTERFACE cxx_std_20)

# The command finds its library through the loader's path when that is a system folder (no RPATH,
# as Debian wants), and beside itself otherwise (/usr/local, /opt/...).
list(FIND CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES "${CMAKE_INSTALL_FULL_LIBDIR}" brenmoor254_system_libdir)
if(brenmoor254_system_libdir EQUAL -1)
  file(RELATIVE_PATH brenmoor254_lib_from_bin ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set_target_properties(brenmoor254_cli PROPERTIES INSTALL_RPATH "$ORIGIN/${brenmoor254_lib_from_bin}")
endif()

# The public C++ headers: what a page program needs to create objects and call them, with what
# they include; the copies in build/include include one another as <brenmoor254/...>.
set(BRENMOOR254_PUBLIC_HEADER_ROOTS frame/classes.h platform/text/text.h)
string(REPLACE ";" "," brenmoor254_roots "${BRENMOOR254_PUBLIC_HEADER_ROOTS}")
file(GLOB_RECURSE BRENMOOR254_ALL_HEADERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.h)
set(BRENMOOR254_PUBLIC_INCLUDE ${CMAKE_BINARY_DIR}/include)
set(BRENMOOR254_PUBLIC_HEADER_LIST ${BRENMOOR254_PUBLIC_INCLUDE}/public-headers.txt)
add_custom_command(
  OUTPUT ${BRENMOOR254_PUBLIC_HEADER_LIST}
  COMMAND ${CMAKE_COMMAND} -DSRC=${CMAKE_SOURCE_DIR}/src -DOUT=${BRENMOOR254_PUBLIC_INCLUDE}
          -DROOTS=${brenmoor254_roots} -DSTAMP=${BRENMOOR254_PUBLIC_HEADER_LIST}
          -P ${CMAKE_SOURCE_DIR}/cmake/public_headers.cmake
  DEPENDS ${BRENMOOR254_ALL_HEADERS} ${CMAKE_SOURCE_DIR}/cmake/public_headers.cmake
  COMMENT "Copying the public headers")
add_custom_target(public_headers ALL DEPENDS ${BRENMOOR254_PUBLIC_HEADER_LIST})

# The man page, with the version and the data folder of this installation, compressed as Debian
# wants it.
string(TIMESTAMP BRENMOOR254_MAN_DATE "%Y-%m-%d" UTC)
configure_file(${CMAKE_SOURCE_DIR}/man/brenmoor254.1.in ${CMAKE_BINARY_DIR}/man/brenmoor254.1 @ONLY)
# The Debian changelog of this native package: one entry for the version being built.
string(TIMESTAMP BRENMOOR254_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${BRENMOOR254_PACKAGING_DIR}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
find_program(GZIP_PROGRAM gzip REQUIRED)
foreach(f man/brenmoor254.1 packaging/changelog)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/${f}.gz
    COMMAND ${GZIP_PROGRAM} -9 -n -c ${CMAKE_BINARY_DIR}/${f} > ${CMAKE_BINARY_DIR}/${f}.gz
    DEPENDS ${CMAKE_BINARY_DIR}/${f}
    COMMENT "Compressing ${f}")
endforeach()
add_custom_target(install_docs ALL DEPENDS ${CMAKE_BINARY_DIR}/man/brenmoor254.1.gz
                                           ${CMAKE_BINARY_DIR}/packaging/changelog.gz)

# What `make install` and the package need built, and nothing of the tests.
add_custom_target(installable DEPENDS brenmoor254 brenmoor254_cli public_headers install_docs cpd_template)

# The library, the command and the headers. A C interface (include/brenmoor254/*.h) and a Python
# package (python/brenmoor254/) are installed when the source tree has them.
install(TARGETS brenmoor254 EXPORT brenmoor254Targets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS brenmoor254_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${BRENMOOR254_PUBLIC_INCLUDE}/brenmoor254 DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
file(GLOB BRENMOOR254_C_HEADERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/include/brenmoor254/*.h)
if(BRENMOOR254_C_HEADERS)
  install(FILES ${BRENMOOR254_C_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/brenmoor254)
endif()
file(GLOB_RECURSE BRENMOOR254_PYTHON_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/python/brenmoor254/*.py)
if(BRENMOOR254_PYTHON_FILES)
  # Debian's own Python reads /usr/lib/python3/dist-packages; under another prefix, the version's
  # dist-packages folder is the one Debian's Python reads (for /usr/local).
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(brenmoor254_python_default lib/python3/dist-packages)
  else()
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    set(brenmoor254_python_default lib/python${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}/dist-packages)
  endif()
  set(BRENMOOR254_PYTHON_DIR "${brenmoor254_python_default}" CACHE STRING
      "Folder (under the prefix unless absolute) of the installed Python package")
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/python/brenmoor254 DESTINATION ${BRENMOOR254_PYTHON_DIR}
          FILES_MATCHING PATTERN "*.py" PATTERN "__pycache__" EXCLUDE PATTERN "tests" EXCLUDE)
endif()

# Data: the schema the library writes with init-db (for reading) and the example CPD template.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/schema/ DESTINATION ${CMAKE_INSTALL_DATADIR}/brenmoor254/schema
        FILES_MATCHING PATTERN "*.sql")
install(FILES ${CPD_TEMPLATE} DESTINATION ${CMAKE_INSTALL_DATADIR}/brenmoor254/templates)
install(FILES ${CMAKE_BINARY_DIR}/man/brenmoor254.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${BRENMOOR254_PACKAGING_DIR}/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
              ${CMAKE_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The configuration file, every key commented out (/etc/brenmoor254.conf for the /usr prefix).
install(FILES ${BRENMOOR254_PACKAGING_DIR}/brenmoor254.conf DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR})

# pkg-config: brenmoor254.pc.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(BRENMOOR254_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  set(BRENMOOR254_PC_LIBDIR "\${exec_prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(BRENMOOR254_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(BRENMOOR254_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${BRENMOOR254_PACKAGING_DIR}/brenmoor254.pc.in ${CMAKE_BINARY_DIR}/packaging/brenmoor254.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/brenmoor254.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# CMake: find_package(brenmoor254) gives the imported target brenmoor254::brenmoor254.
install(EXPORT brenmoor254Targets NAMESPACE brenmoor254:: DESTINATION ${BRENMOOR254_CMAKE_DIR})
configure_package_config_file(${BRENMOOR254_PACKAGING_DIR}/brenmoor254Config.cmake.in
  ${CMAKE_BINARY_DIR}/packaging/brenmoor254Config.cmake INSTALL_DESTINATION ${BRENMOOR254_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/packaging/brenmoor254ConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/packaging/brenmoor254Config.cmake
              ${CMAKE_BINARY_DIR}/packaging/brenmoor254ConfigVersion.cmake
        DESTINATION ${BRENMOOR254_CMAKE_DIR})

# The Debian package (cpack -G DEB in a tree configured for the /usr prefix; see `make deb`).
file(WRITE ${CMAKE_BINARY_DIR}/packaging/conffiles "${CMAKE_INSTALL_FULL_SYSCONFDIR}/brenmoor254.conf\n")
file(WRITE ${CMAKE_BINARY_DIR}/packaging/triggers "activate-noawait ldconfig\n")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brenmoor254)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "brenmoor254 developers")
set(CPACK_PACKAGE_CONTACT "${BRENMOOR254_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "late-bound automation classes for a membership web site")
# The extended description (CPack puts the summary above it and indents it).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "brenmoor254 is a shared library of automation classes for the server-side
pages of a membership organisation's web site. Pages create objects by
programmatic identifier and call their members by name with arguments passed
by reference. The classes build HTML form fragments, read and change the
membership database (an embedded SQLite file that speaks SQL Server's T-SQL),
and produce report URLs, mail-merge texts, CPD statements as Word documents,
duplicate-search SQL and small services.

The package holds the library, the brenmoor254 command (page scripts, single
calls, new databases), the headers with pkg-config and CMake files for
programs built against it, the schema and an example CPD template.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The ODBC drivers of server databases and the shell that opens the embedded file.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "sqlite3, tdsodbc, odbc-postgresql")
if(BRENMOOR254_PYTHON_FILES)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/packaging/conffiles ${CMAKE_BINARY_DIR}/packaging/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
include(CPack)

# The test of a staged installation: where this build installs, and how outside programs are
# compiled (with the sanitizers when the library has them).
get_directory_property(brenmoor254_compile_options COMPILE_OPTIONS)
list(FILTER brenmoor254_compile_options INCLUDE REGEX "^-f(no-)?sanitize|^-fno-omit-frame-pointer")
string(JOIN " " brenmoor254_sanitize_flags ${brenmoor254_compile_options})
if(CMAKE_C_COMPILER)
  set(brenmoor254_cc ${CMAKE_C_COMPILER})
else()
  find_program(brenmoor254_cc NAMES cc gcc REQUIRED)
endif()
file(WRITE ${CMAKE_BINARY_DIR}/packaging/install-layout.sh
"source_dir='${CMAKE_SOURCE_DIR}'
build_dir='${CMAKE_BINARY_DIR}'
cmake='${CMAKE_COMMAND}'
cxx='${CMAKE_CXX_COMPILER}'
cc='${brenmoor254_cc}'
sanitize_flags='${brenmoor254_sanitize_flags}'
version='${PROJECT_VERSION}'
prefix='${CMAKE_INSTALL_PREFIX}'
bindir='${CMAKE_INSTALL_FULL_BINDIR}'
libdir='${CMAKE_INSTALL_FULL_LIBDIR}'
includedir='${CMAKE_INSTALL_FULL_INCLUDEDIR}'
datadir='${CMAKE_INSTALL_FULL_DATADIR}'
mandir='${CMAKE_INSTALL_FULL_MANDIR}'
sysconfdir='${CMAKE_INSTALL_FULL_SYSCONFDIR}'
")
function(brenmoor254_add_install_test)
  add_test(NAME Install.StagedCopyBuildsOutsidePrograms
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/staged_install.sh
                   ${CMAKE_BINARY_DIR}/packaging/install-layout.sh)
  set_tests_properties(Install.StagedCopyBuildsOutsidePrograms PROPERTIES
    ENVIRONMENT "BRENMOOR254_CONFIG=/nonexistent/brenmoor254.conf" TIMEOUT 600)
endfunction()
cmake_language(DEFER CALL brenmoor254_add_install_test)
