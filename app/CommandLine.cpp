#include "app/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace app {

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

int ToSeconds(const std::string& text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) return 0;
  return value;
}

}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  TCommandLine result;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string arg = Lower(args[i]);
    if (arg == "--headless") {
      result.Headless = true;
      continue;
    }
    if (arg.empty() || (arg[0] != '-' && arg[0] != '/')) {
      result.Warnings.push_back("Unknown command line argument " + arg);
      continue;
    }
    const std::string name = arg.substr(1);
    if (name != "delay" && name != "db" && name != "host" && name != "lang") {
      result.Warnings.push_back("Unknown command line switch " + name);
      continue;
    }
    if (i + 1 >= args.size() || args[i + 1].empty()) {
      result.Warnings.push_back("Missing value for command line switch " + name);
      if (i + 1 < args.size()) ++i;  // the empty value is consumed
      continue;
    }
    const std::string& value = args[++i];
    if (name == "delay") {
      result.Delay = ToSeconds(value);
    } else if (name == "lang") {
      if (value == "bg" || value == "en" || value == "BG" || value == "EN") {
        result.Language = value;
      } else {
        result.Warnings.push_back("Unknown language " + value + " (bg or en)");
      }
    } else if (name == "db") {
      result.Database = value;
    } else {
      result.Host = value;
    }
  }
  return result;
}

}  // namespace app
