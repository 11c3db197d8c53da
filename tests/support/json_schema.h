// Checks JSON files against docs/ramivo-json.schema.json with Debian's python3-jsonschema.
#pragma once

#include <string>
#include <vector>

namespace ramivo::testing {

// What the validator says about `paths` (all in one run of it); empty when every file
// conforms. Needs /usr/bin/python3 with its jsonschema module.
std::string SchemaViolations(const std::vector<std::string>& paths);

}  // namespace ramivo::testing
