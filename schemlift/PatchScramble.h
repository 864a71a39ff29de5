// Scrambling of ".dat" patch files: every byte is combined by exclusive-or
// with a key byte that depends only on the file's length and the byte's
// position, so the same operation scrambles and unscrambles. It keeps patch
// scripts from being read or edited casually; it is no encryption.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace schemlift {

// The key byte for a position in a file of the given length.
std::uint8_t PatchKeyByte(std::uint64_t length, std::uint64_t position);

// Scrambles (or unscrambles) the bytes in place.
void ScramblePatch(std::string& bytes);

// Scrambles (or unscrambles) a file in place. Throws std::runtime_error with
// the system's text when it cannot be read or written.
void ScramblePatchFile(const std::filesystem::path& file);

}  // namespace schemlift
