# Header-only dependencies taken from the build machine when cross-compiling. Only the
# library's own folder is exposed (through a link), never the host's whole /usr/include,
# whose C headers would shadow the target's.
find_path(CORVELIN_HOST_JSON_DIR nlohmann/json.hpp PATHS /usr/include /usr/local/include
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(_host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${_host_headers})
file(CREATE_LINK ${CORVELIN_HOST_JSON_DIR}/nlohmann ${_host_headers}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
                      INTERFACE_INCLUDE_DIRECTORIES ${_host_headers})
