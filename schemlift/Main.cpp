#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "db/EmbeddedEngine.h"
#include "schemlift/Schemlift.h"

int main(int argc, char** argv) {
  schemlift::TSchemliftSetup setup;
  // Patches and the index live beside the program file itself, wherever it
  // is started from.
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  setup.toolFolder = error ? std::filesystem::current_path() : self.parent_path();
  if (argc > 0) setup.ownName = std::filesystem::path(argv[0]).stem().string();
  const std::vector<std::string> args(argv + 1, argv + argc);
  // The SQL tool runs with the embedded engine's shared settings, so it can
  // open the database while the main program holds it.
  if (!args.empty()) {
    try {
      db::PrepareEmbeddedEngine();
    } catch (const std::exception& failure) {
      std::cerr << failure.what() << "\n";
    }
  }
  const int code = schemlift::RunSchemlift(args, setup, std::cout, std::cerr);
  std::cout.flush();
  return code;
}
