#include "support/json_schema.h"

#include <cstdio>

namespace ramivo::testing {

namespace {

// `text` in single quotes for the shell.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::string SchemaViolations(const std::vector<std::string>& paths) {
  if (paths.empty()) return "no file to check";
  // The Debian interpreter: the module comes with python3-jsonschema.
  std::string command = "/usr/bin/python3 -m jsonschema";
  for (const std::string& path : paths) command += " -i " + Quoted(path);
  command += " " + Quoted(std::string(RAMIVO_SOURCE_DIR) + "/docs/ramivo-json.schema.json");
  command += " 2>&1";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "cannot start " + command;
  std::string said;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    said.append(buffer, got);
  }
  const int status = ::pclose(pipe);
  if (status != 0 && said.empty()) said = "the validator failed: " + command;
  return status == 0 ? std::string() : said;
}

}  // namespace ramivo::testing
