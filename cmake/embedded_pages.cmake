# Build-time embedding: the five pages of ui/ (built-in values filled in, Brotli-compressed)
# and the page-side scripts of the framework. Nothing is read from disk at run time.

set(TABRO_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
set(TABRO_PAGE_NAMES index.html settings.html settings.js app.css mark.svg)

# Compresses the rendered pages into a sorted table; runs on the build machine.
add_executable(tabro_embed_pages tools/embed_pages.cpp)
target_compile_features(tabro_embed_pages PRIVATE cxx_std_20)
target_link_libraries(tabro_embed_pages PRIVATE PkgConfig::BROTLI)

set(page_sources "")
set(page_args "")
foreach(page ${TABRO_PAGE_NAMES})
  list(APPEND page_sources ${CMAKE_SOURCE_DIR}/ui/${page})
  list(APPEND page_args "/${page}=${CMAKE_BINARY_DIR}/pages/${page}")
endforeach()

add_custom_command(
  OUTPUT ${TABRO_GENERATED_DIR}/framework/embedded_pages_data.cpp
  COMMAND ${CMAKE_COMMAND}
    -DSOURCE_DIR=${CMAKE_SOURCE_DIR}/ui
    -DOUTPUT_DIR=${CMAKE_BINARY_DIR}/pages
    -DBUILTIN_HEADER=${CMAKE_SOURCE_DIR}/src/config/builtin.hpp
    "-DOVERRIDES=${TABRO_BUILTIN_OVERRIDES}"
    "-DPAGES=${TABRO_PAGE_NAMES}"
    -DPLATFORM=$<IF:$<PLATFORM_ID:Windows>,WINDOWS,LINUX>
    -P ${CMAKE_SOURCE_DIR}/cmake/render_pages.cmake
  COMMAND tabro_embed_pages ${TABRO_GENERATED_DIR}/framework/embedded_pages_data.cpp ${page_args}
  DEPENDS ${page_sources} ${CMAKE_SOURCE_DIR}/src/config/builtin.hpp
          ${CMAKE_SOURCE_DIR}/cmake/render_pages.cmake tabro_embed_pages
  COMMENT "Embedding the pages of ui/"
  VERBATIM)

file(GLOB TABRO_PAGE_SCRIPTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/framework/gtk/js/*.js)
add_custom_command(
  OUTPUT ${TABRO_GENERATED_DIR}/framework/page_scripts_data.cpp
  COMMAND ${CMAKE_COMMAND}
    -DOUTPUT=${TABRO_GENERATED_DIR}/framework/page_scripts_data.cpp
    "-DSCRIPTS=${TABRO_PAGE_SCRIPTS}"
    -P ${CMAKE_SOURCE_DIR}/cmake/embed_scripts.cmake
  DEPENDS ${TABRO_PAGE_SCRIPTS} ${CMAKE_SOURCE_DIR}/cmake/embed_scripts.cmake
  COMMENT "Embedding the page-side scripts"
  VERBATIM)

target_sources(tabro_core PRIVATE
  ${TABRO_GENERATED_DIR}/framework/embedded_pages_data.cpp
  ${TABRO_GENERATED_DIR}/framework/page_scripts_data.cpp)
