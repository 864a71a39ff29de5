/*
 * Scrambles patch bytes by exclusive-or with a key that depends on the byte's position and the
 * file's length. PatchKeyByte derives the key for one position, ScramblePatch applies it across a
 * buffer, and ScramblePatchFile reads a whole file, scrambles it in memory and replaces the file
 * through a temporary file beside it.
 */
#include "schemlift/PatchScramble.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace schemlift {

std::uint8_t PatchKeyByte(std::uint64_t length, std::uint64_t position) {
  // splitmix64 of (length, position): a fixed, well-mixed function, so
  // neighbouring bytes and files of similar length get unrelated keys.
  std::uint64_t z = length * 0x9E3779B97F4A7C15ull + position + 0x6A09E667F3BCC909ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return static_cast<std::uint8_t>(z);
}

void ScramblePatch(std::string& bytes) {
  // The length is read once, before the loop. The operation never changes the length, so running
  // it a second time uses the same keys and gives back the original bytes.
  const std::uint64_t length = bytes.size();
  for (std::uint64_t i = 0; i < length; ++i) {
    bytes[i] = static_cast<char>(static_cast<std::uint8_t>(bytes[i]) ^ PatchKeyByte(length, i));
  }
}

void ScramblePatchFile(const std::filesystem::path& file) {
  std::string bytes;
  {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error(file.string() + ": " + std::strerror(errno));
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error(file.string() + ": " + std::strerror(errno));
  }
  ScramblePatch(bytes);
  // Written beside and renamed over, so a failed write never leaves half a file.
  std::filesystem::path temporary = file;
  temporary += ".scrambling";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (out) out.close();
    // This one check covers a failed open, write or close. errno is copied before remove runs,
    // because remove could change it.
    if (!out) {
      const std::string text = std::strerror(errno);
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      throw std::runtime_error(temporary.string() + ": " + text);
    }
  }
  std::error_code error;
  // The temporary file takes the original's permissions before the rename. Both calls share one
  // error_code and rename resets it, so a permissions failure is lost when the rename succeeds.
  std::filesystem::permissions(temporary, std::filesystem::status(file, error).permissions(), error);
  std::filesystem::rename(temporary, file, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    throw std::runtime_error(file.string() + ": " + error.message());
  }
}

}  // namespace schemlift
