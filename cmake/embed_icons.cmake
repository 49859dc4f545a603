# The application icon (icons/tabro-<size>.png) compiled into the program, so the window icon
# and the tray image never depend on where the program was installed.
set(TABRO_ICON_SIZES 16 24 32 48 64 256)
set(icon_files "")
foreach(size ${TABRO_ICON_SIZES})
  list(APPEND icon_files ${CMAKE_SOURCE_DIR}/icons/tabro-${size}.png)
endforeach()

add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/generated/framework/app_icons_data.cpp
  COMMAND ${CMAKE_COMMAND}
    -DOUTPUT=${CMAKE_BINARY_DIR}/generated/framework/app_icons_data.cpp
    -DICON_DIR=${CMAKE_SOURCE_DIR}/icons
    "-DSIZES=${TABRO_ICON_SIZES}"
    -P ${CMAKE_SOURCE_DIR}/cmake/write_icons.cmake
  DEPENDS ${icon_files} ${CMAKE_SOURCE_DIR}/cmake/write_icons.cmake
  COMMENT "Embedding the application icon"
  VERBATIM)

target_sources(tabro_core PRIVATE ${CMAKE_BINARY_DIR}/generated/framework/app_icons_data.cpp)
