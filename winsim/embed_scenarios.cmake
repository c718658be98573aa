# Writes OUT: the scenario files of DIR as C++ raw string literals.
file(GLOB files ${DIR}/*.json)
list(SORT files)
set(body "")
foreach(f ${files})
  get_filename_component(name ${f} NAME_WE)
  file(READ ${f} text)
  string(APPEND body "    {\"${name}\", R\"winsim_json(${text})winsim_json\"},\n")
endforeach()
file(WRITE ${OUT} "// Generated from winsim/scenarios/*.json by embed_scenarios.cmake; do not edit.\n"
  "#include <string>\n#include <utility>\n#include <vector>\n\nnamespace winsim {\n\n"
  "extern const std::vector<std::pair<std::string, std::string>> EMBEDDED_SCENARIOS;\n"
  "const std::vector<std::pair<std::string, std::string>> EMBEDDED_SCENARIOS = {\n${body}};\n\n"
  "}  // namespace winsim\n")
