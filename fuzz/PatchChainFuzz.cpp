// The update tool's patch files. The input's first line is the current and
// the target version separated by a tab; every other line names a file
// "<to>/<from>.<extension>" (a patch when the extension is sql or dat) or,
// ending in "/", a folder. The files are made in a scratch Patches folder; the
// chain found must start at the current version, end at the target, use only
// patches that exist and be no longer than the shortest chain, and exist
// whenever some chain does.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "schemlift/PatchChain.h"
#include "schemlift/PatchIndex.h"

namespace {

namespace fs = std::filesystem;

void Require(bool condition) {
  if (!condition) std::abort();
}

constexpr size_t kMaxLines = 48;
constexpr size_t kMaxName = 64;

bool Usable(const std::string& name) { return name.size() <= kMaxName && schemlift::IsVersionName(name); }

// Fewest patches from one version to another; -1 when there is no chain.
int Distance(const std::map<std::string, std::set<std::string>>& leadsTo, const std::string& from,
             const std::string& to) {
  std::map<std::string, int> seen{{from, 0}};
  std::deque<std::string> queue{from};
  while (!queue.empty()) {
    const std::string version = queue.front();
    queue.pop_front();
    if (version == to) return seen[version];
    const auto next = leadsTo.find(version);
    if (next == leadsTo.end()) continue;
    for (const std::string& other : next->second) {
      if (seen.emplace(other, seen[version] + 1).second) queue.push_back(other);
    }
  }
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fs::path root = fs::temp_directory_path() / ("dt-patch-chain-fuzz-" + std::to_string(::getpid()));
  const fs::path patches = root / "Patches";
  std::error_code ignored;
  fs::remove_all(root, ignored);
  fs::create_directories(patches);

  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> lines;
  while (!text.empty() && lines.size() < kMaxLines) {
    const size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  if (lines.empty()) return 0;
  const size_t tab = lines[0].find('\t');
  if (tab == std::string_view::npos) return 0;
  const std::string current(lines[0].substr(0, tab)), target(lines[0].substr(tab + 1));
  if (!Usable(current) || !Usable(target) || current == target) return 0;

  std::map<std::string, std::set<std::string>> leadsTo;  // from -> to
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const size_t slash = line.find('/');
    if (slash == std::string_view::npos) continue;
    const std::string to(line.substr(0, slash));
    std::string_view name = line.substr(slash + 1);
    if (!Usable(to)) continue;
    const bool folder = !name.empty() && name.back() == '/';
    if (folder) name.remove_suffix(1);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) continue;
    const std::string from(name.substr(0, dot)), extension(name.substr(dot + 1));
    // A file name ends at a NUL byte, so the extension is a version name too.
    if (!Usable(from) || !Usable(extension) || extension.size() > 8) continue;
    const fs::path path = patches / to / (from + "." + extension);
    fs::create_directories(patches / to, ignored);
    if (folder) {
      fs::create_directory(path, ignored);
    } else if (!fs::exists(path, ignored)) {
      std::ofstream(path, std::ios::binary) << "-- " << from << " to " << to << "\n";
    }
    if (fs::is_regular_file(path, ignored) && (extension == "sql" || extension == "dat")) {
      leadsTo[from].insert(to);
    }
  }

  const auto chain = schemlift::FindPatchChain(patches, current, target);
  const int distance = Distance(leadsTo, current, target);
  Require(chain.has_value() == (distance >= 0));
  if (chain) {
    Require(chain->size() == static_cast<size_t>(distance) + 1);
    Require(chain->front() == current && chain->back() == target);
    for (size_t i = 0; i + 1 < chain->size(); ++i) {
      Require(leadsTo[(*chain)[i]].count((*chain)[i + 1]) == 1);
      Require(schemlift::FindPatch(patches, (*chain)[i], (*chain)[i + 1]).has_value());
    }
  }
  fs::remove_all(root, ignored);
  return 0;
}
