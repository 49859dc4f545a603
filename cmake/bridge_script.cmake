# Compiles the page-side scripts of the bridge (src/bridge/NAME.js) into the program, each as
# one raw string literal in generated/bridge/NAME_template.inc.
# Regenerated at configure time; editing a script re-runs CMake on the next build.
foreach(TABRO_SCRIPT_NAME bridge trusted_document)
  set(TABRO_SCRIPT_JS ${CMAKE_SOURCE_DIR}/src/bridge/${TABRO_SCRIPT_NAME}.js)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TABRO_SCRIPT_JS})
  file(READ ${TABRO_SCRIPT_JS} TABRO_SCRIPT_TEXT)
  string(FIND "${TABRO_SCRIPT_TEXT}" ")tbjs\"" TABRO_SCRIPT_CLASH)
  if(NOT TABRO_SCRIPT_CLASH EQUAL -1)
    message(FATAL_ERROR "src/bridge/${TABRO_SCRIPT_NAME}.js must not contain the text )tbjs\"")
  endif()
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/bridge/${TABRO_SCRIPT_NAME}_template.inc
    CONTENT "// Generated from src/bridge/${TABRO_SCRIPT_NAME}.js; do not edit.\nR\"tbjs(@TABRO_SCRIPT_TEXT@)tbjs\"\n"
    @ONLY)
endforeach()
