/*
 * Looks up schema patches in a tree where each target version is a folder holding one file per
 * source version, and searches that tree backwards from the target, level by level, for the
 * shortest chain from the current version.
 */
#include "schemlift/PatchChain.h"

#include <algorithm>

#include "schemlift/PatchIndex.h"

namespace schemlift {

namespace fs = std::filesystem;

namespace {

bool IsFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// Versions that have a patch of this kind leading to the version, in name order.
std::vector<std::string> SourcesOf(const fs::path& folder, const std::string& extension) {
  std::vector<std::string> names;
  std::error_code error;
  // Any directory error, including a missing folder, just ends the listing, so that version reads
  // as having no sources.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const fs::path& path = it->path();
    if (path.extension() != extension || !IsFile(path)) continue;
    const std::string name = path.stem().string();
    if (IsVersionName(name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::optional<fs::path> FindPatch(const fs::path& patches, const std::string& from, const std::string& to) {
  // A name failing IsVersionName never becomes part of a path, so no path is built from ".." or
  // from a name holding a slash.
  if (!IsVersionName(from) || !IsVersionName(to)) return std::nullopt;
  for (const char* extension : {".dat", ".sql"}) {
    fs::path path = patches / to / (from + extension);
    if (IsFile(path)) return path;
  }
  return std::nullopt;
}

std::optional<std::vector<std::string>> FindPatchChain(const fs::path& patches, const std::string& current,
                                                       const std::string& target) {
  if (!IsVersionName(current) || !IsVersionName(target)) return std::nullopt;
  // Breadth-first from the target backwards; each listed version remembers
  // the index of the version its patch leads to.
  struct TNode {
    std::string version;
    size_t leadsTo;
  };
  constexpr size_t kNone = static_cast<size_t>(-1);
  std::vector<TNode> nodes{{target, kNone}};
  auto listed = [&nodes](const std::string& version) {
    return std::any_of(nodes.begin(), nodes.end(), [&](const TNode& node) { return node.version == version; });
  };
  for (size_t i = 0; i < nodes.size(); ++i) {
    // The version is copied because the push_back below may reallocate nodes and leave a reference
    // dangling; the loop also uses an index for that reason.
    const std::string version = nodes[i].version;
    // Versions are tested in the order they were queued, so the first hit is on a chain with the
    // fewest patches.
    if (FindPatch(patches, current, version)) {
      std::vector<std::string> chain{current};
      // With nodes [target, B] and a patch from current to B found at i = 1, the walk gives
      // current, B, target.
      for (size_t at = i; at != kNone; at = nodes[at].leadsTo) chain.push_back(nodes[at].version);
      return chain;
    }
    for (const char* extension : {".dat", ".sql"}) {
      for (const std::string& source : SourcesOf(patches / version, extension)) {
        // Versions already queued, the target included, are never queued twice, which ends the
        // search when patches form loops.
        if (!listed(source)) nodes.push_back({source, i});
      }
    }
  }
  return std::nullopt;
}

}  // namespace schemlift
