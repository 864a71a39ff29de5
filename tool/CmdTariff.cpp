// Tariff scripts from the shell: price records with a script, write a script
// back in its saved form, print the texts of a new rule and of the template.
#include <charconv>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "calls/CallRecordText.h"
#include "tariff/TariffManager.h"
#include "tool/ToolCommand.h"

namespace tool {

namespace {

int RunPrice(const std::vector<std::string>& args, TToolIo& io);
int RunTariff(const std::vector<std::string>& args, TToolIo& io);

const TToolCommand kPrice{"price", "price --script FILE [--vat N]",
                          "Reads records on standard input and prints each one priced with the "
                          "tariff script in FILE; N is the VAT in thousandths (default 200).",
                          &RunPrice};

const TToolCommand kTariff{"tariff", "tariff --script FILE | --template | --empty",
                           "Prints the tariff script in FILE as it is saved, or the text of the "
                           "rule template, or of a new empty rule.",
                           &RunTariff};

// Binary mode keeps the script's bytes, line ends included, exactly as stored.
std::optional<std::string> ReadFile(const std::string& path, TToolIo& io) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    io.err << "cannot read " << path << "\n";
    return std::nullopt;
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int RunPrice(const std::vector<std::string>& args, TToolIo& io) {
  std::optional<std::string> scriptPath;
  int vat = tariff::kDefaultVatPerMille;
  for (size_t i = 0; i < args.size(); ++i) {
    // A second --script fails this test and ends in the usage error, so a script can be named only
    // once.
    if (args[i] == "--script" && i + 1 < args.size() && !scriptPath) {
      scriptPath = args[++i];
    } else if (args[i] == "--vat" && i + 1 < args.size()) {
      const std::string& text = args[++i];
      // The whole value must be an integer: "200" is accepted, while "", "20x" or an out-of-range
      // number gives the usage error.
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), vat);
      if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        return UsageError(kPrice, io);
      }
    } else {
      return UsageError(kPrice, io);
    }
  }
  // --vat is optional, but --script is not.
  if (!scriptPath) return UsageError(kPrice, io);
  const std::optional<std::string> script = ReadFile(*scriptPath, io);
  if (!script) return 1;
  tariff::TTariffManager manager(*script);
  // One manager prices every record. Each call is priced in place, then printed in the record
  // format.
  return ForEachRecordLine(io, [&](calls::TCallData& call) {
    manager.Price(call, vat);
    io.out << calls::FormatCallRecord(call) << "\n";
  });
}

int RunTariff(const std::vector<std::string>& args, TToolIo& io) {
  // Exactly one of the three forms is accepted; any other argument list gives the usage error.
  if (args.size() == 2 && args[0] == "--script") {
    const std::optional<std::string> script = ReadFile(args[1], io);
    if (!script) return 1;
    io.out << tariff::TTariffManager(*script).CanonicalText();
    return 0;
  }
  if (args.size() == 1 && args[0] == "--template") {
    io.out << tariff::TTariffManager::TemplateText();
    return 0;
  }
  if (args.size() == 1 && args[0] == "--empty") {
    io.out << tariff::TTariffManager::EmptyRuleText();
    return 0;
  }
  return UsageError(kTariff, io);
}

const TToolCommandRegistrar kPriceRegistrar(kPrice);
const TToolCommandRegistrar kTariffRegistrar(kTariff);

}  // namespace

}  // namespace tool
