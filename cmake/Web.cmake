# The browser edition: the game compiled to WebAssembly with the web host, and the page
# around it, as a static site in ${PROJECT_BINARY_DIR}/site.

include(ExternalProject)


# The font table maker and the icon maker run here, so they are built for this machine
# from the same sources, in a build of their own.
set(ZIRKS_BUILD_TOOLS_DIR ${PROJECT_BINARY_DIR}/build-tools)
ExternalProject_Add(zirks_build_tools
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${ZIRKS_BUILD_TOOLS_DIR}
  CMAKE_ARGS -DZIRKS_BUILD_TOOLS_ONLY=ON -DCMAKE_BUILD_TYPE=Release -DZIRKS_WERROR=${ZIRKS_WERROR}
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${ZIRKS_BUILD_TOOLS_DIR}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${ZIRKS_BUILD_TOOLS_DIR}/src/screen/zirks_make_font_table
                   ${ZIRKS_BUILD_TOOLS_DIR}/tools/iconmaker/hicolor/32x32/apps/zirks.png
  USES_TERMINAL_BUILD ON)

# nlohmann-json is header-only; only its own folder joins the include path, never the
# build machine's /usr/include.
find_path(ZIRKS_NLOHMANN_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
          REQUIRED)
set(json_include ${PROJECT_BINARY_DIR}/json-include)
file(MAKE_DIRECTORY ${json_include})
file(CREATE_LINK ${ZIRKS_NLOHMANN_INCLUDE}/nlohmann ${json_include}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${json_include})

# The whole site is held to 450 KB: everything is compiled for size and optimised across
# files as one program when it is linked.
add_compile_options(-Oz -flto)
add_link_options(-flto)

zirks_add_source_folders()
add_subdirectory(web)
