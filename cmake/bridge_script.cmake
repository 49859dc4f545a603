# Compiles the bridge script (src/bridge/bridge.js) into the program as one raw string literal.
# Regenerated at configure time; editing the script re-runs CMake on the next build.
set(TABRO_BRIDGE_JS ${CMAKE_SOURCE_DIR}/src/bridge/bridge.js)
set(TABRO_BRIDGE_INC ${CMAKE_BINARY_DIR}/generated/bridge/bridge_template.inc)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TABRO_BRIDGE_JS})
file(READ ${TABRO_BRIDGE_JS} TABRO_BRIDGE_TEXT)
string(FIND "${TABRO_BRIDGE_TEXT}" ")tbjs\"" TABRO_BRIDGE_CLASH)
if(NOT TABRO_BRIDGE_CLASH EQUAL -1)
  message(FATAL_ERROR "src/bridge/bridge.js must not contain the text )tbjs\"")
endif()
file(CONFIGURE OUTPUT ${TABRO_BRIDGE_INC}
  CONTENT "// Generated from src/bridge/bridge.js; do not edit.\nR\"tbjs(@TABRO_BRIDGE_TEXT@)tbjs\"\n"
  @ONLY)
