# The CPD statement template: its parts are kept as readable XML under examples/templates and
# zipped into build/templates/cpd-statement.dotx.
set(CPD_TEMPLATE_DIR ${CMAKE_SOURCE_DIR}/examples/templates/cpd-statement)
set(CPD_TEMPLATE ${CMAKE_BINARY_DIR}/templates/cpd-statement.dotx)
file(GLOB_RECURSE CPD_TEMPLATE_PARTS CONFIGURE_DEPENDS ${CPD_TEMPLATE_DIR}/*)
find_program(ZIP_PROGRAM zip REQUIRED)
add_custom_command(
  OUTPUT ${CPD_TEMPLATE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/templates
  COMMAND ${CMAKE_COMMAND} -E rm -f ${CPD_TEMPLATE}
  COMMAND ${ZIP_PROGRAM} -q -X -D -r ${CPD_TEMPLATE} .
  WORKING_DIRECTORY ${CPD_TEMPLATE_DIR}
  DEPENDS ${CPD_TEMPLATE_PARTS}
  COMMENT "Zipping the CPD statement template")
add_custom_target(cpd_template ALL DEPENDS ${CPD_TEMPLATE})
