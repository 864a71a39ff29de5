// Text digests from the shell: check a stored password digest or an archive
// identity by hand.
#include <cctype>
#include <ostream>
#include <string>

#include "runtime/TextDigest.h"
#include "tool/ToolCommand.h"

namespace tool {

namespace {

// Gives the value of one hexadecimal digit in either case, or -1 for anything else, which the
// caller reports.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const int lower = std::tolower(static_cast<unsigned char>(c));
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

// Declared here so the run functions can pass the commands, defined after them, to UsageError.
extern const TToolCommand kDigestCommand;
extern const TToolCommand kEncodeCommand;

// Takes exactly one argument and prints the digest of its bytes as given.
int RunDigest(const std::vector<std::string>& args, TToolIo& io) {
  if (args.size() != 1) return UsageError(kDigestCommand, io);
  io.out << runtime::TextDigest(args[0]) << "\n";
  return 0;
}

int RunEncodeSymbols(const std::vector<std::string>& args, TToolIo& io) {
  if (args.size() != 1) return UsageError(kEncodeCommand, io);
  const std::string& hex = args[0];
  runtime::TMd5 value{};
  // The length is checked first, so the loop can read two characters per byte without going past
  // the end.
  if (hex.size() != 2 * value.size()) {
    io.err << "encode-symbols: expected 32 hexadecimal digits, got " << hex.size()
           << " characters\n";
    return 1;
  }
  for (std::size_t i = 0; i < value.size(); ++i) {
    const int high = HexValue(hex[2 * i]);
    const int low = HexValue(hex[2 * i + 1]);
    if (high < 0 || low < 0) {
      // Positions count from 1: a bad first digit of byte 0 is position 1, and a bad second digit
      // is position 2.
      io.err << "encode-symbols: not a hexadecimal digit at position " << (high < 0 ? 2 * i + 1 : 2 * i + 2)
             << "\n";
      return 1;
    }
    // The high nibble comes first: "a0" gives 10 * 16 + 0 = 160.
    value[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  io.out << runtime::EncodeSymbols(value) << "\n";
  return 0;
}

const TToolCommand kDigestCommand{"digest", "digest TEXT",
                                  "Prints the 25-character digest of the text's bytes.",
                                  &RunDigest};
const TToolCommand kEncodeCommand{
    "encode-symbols", "encode-symbols HEX",
    "Prints the 25-symbol encoding of 16 bytes given as 32 hexadecimal digits.",
    &RunEncodeSymbols};

// Both commands are defined above, and objects in one file are initialized in order, so they are
// complete when registered.
const TToolCommandRegistrar kDigest(kDigestCommand);
const TToolCommandRegistrar kEncode(kEncodeCommand);

}  // namespace

}  // namespace tool
