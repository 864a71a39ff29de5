// Finding the patches that lead from one schema version to another. A patch
// "Patches/<to>/<from>.sql" turns version <from> into <to>; a ".dat" file is
// the same script scrambled and wins over a ".sql" beside it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace schemlift {

// The patch from one version to another, or nullopt when there is none.
std::optional<std::filesystem::path> FindPatch(const std::filesystem::path& patches, const std::string& from,
                                               const std::string& to);

// The versions from current to target (both included) along the fewest
// patches; among equally short chains the first one found, patch files taken
// in name order, ".dat" before ".sql". nullopt when no chain exists.
std::optional<std::vector<std::string>> FindPatchChain(const std::filesystem::path& patches,
                                                       const std::string& current, const std::string& target);

}  // namespace schemlift
