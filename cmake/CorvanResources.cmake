# The resources compiled into the program: the local page (Brotli-compressed) and the
# icon images. Sets CORVAN_EMBEDDED_SOURCES (the generated source to compile) and
# CORVAN_EMBEDDED_INCLUDE_DIR (where its header, embedded_resources.h, lies).

set(_generated ${CMAKE_CURRENT_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${_generated})

# The local page is a template for the configured origin. The values filled in are safe
# inside HTML text and a JavaScript string as they are: CorvanSettings.cmake accepts only
# lower-case letters, digits, ".", "-", ":", "/", "[" and "]" in the origin and its host.
set(CORVAN_LOCAL_PAGE ${_generated}/index.html)
configure_file(${PROJECT_SOURCE_DIR}/dist/index.html ${CORVAN_LOCAL_PAGE} @ONLY)

set(_icons ${PROJECT_SOURCE_DIR}/icons)
set(_inputs
  ${CORVAN_LOCAL_PAGE}
  ${_icons}/variant-light.png
  ${_icons}/variant-dark.png
  ${_icons}/32x32.png)

add_custom_command(
  OUTPUT ${_generated}/embedded_resources.h ${_generated}/embedded_resources.cpp
  COMMAND corvan_embed_resources
    ${_generated}/embedded_resources.h ${_generated}/embedded_resources.cpp corvan::embedded
    brotli:local_page_brotli=${CORVAN_LOCAL_PAGE}
    raw:light_icon_png=${_icons}/variant-light.png
    raw:dark_icon_png=${_icons}/variant-dark.png
    raw:window_icon_png=${_icons}/32x32.png
  DEPENDS corvan_embed_resources ${_inputs}
  COMMENT "Embedding the local page and the icon images"
  VERBATIM)

set(CORVAN_EMBEDDED_SOURCES ${_generated}/embedded_resources.cpp ${_generated}/embedded_resources.h)
set(CORVAN_EMBEDDED_INCLUDE_DIR ${_generated})
