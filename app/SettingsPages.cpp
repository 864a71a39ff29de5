/*
 * Converts and checks the settings dialogs' text fields without widgets: VAT held as per-mille
 * integers, baud rates, serial port names found under a device folder, and the next archive span.
 * TGdmGlobalSettings forwards to TGDM, with Set changing values and Save writing them.
 * TSettingsBatch turns the store's write-through off for its lifetime so that grouped writes reach
 * the file in one update.
 */
#include "app/SettingsPages.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "app/GDM.h"
#include "calls/SerialPort.h"
#include "runtime/IniFile.h"

namespace app {
namespace {

std::string_view Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The number after the device prefix, for ordering ttyS2 before ttyS10.
bool NaturalLess(const std::string& a, const std::string& b) {
  // Splits off the trailing digits: "/dev/ttyS10" gives ("/dev/ttyS", 10), and a name without
  // digits gets -1. Pairs compare by prefix first, so every ttyS port sorts before the ttyUSB
  // ones.
  const auto split = [](const std::string& name) {
    size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
    const std::string number = name.substr(digits);
    return std::make_pair(name.substr(0, digits), number.empty() ? -1L : std::stol(number));
  };
  return split(a) < split(b);
}

}  // namespace

std::string VatText(int vatPerMille) {
  // Integer division gives the whole percent and the remainder one decimal: 175 gives "17" and
  // ".5", while 200 gives "20" with no decimal.
  std::string text = std::to_string(vatPerMille / 10);
  if (vatPerMille % 10 != 0) text += "." + std::to_string(std::abs(vatPerMille % 10));
  return text + "%";
}

int ReadVatText(std::string_view text, int previous) {
  const size_t percent = text.find('%');
  // Without a '%' the whole text is read, and a decimal comma is accepted: "17,5 %" becomes
  // "17.5".
  std::string number(Trim(text.substr(0, percent)));
  std::replace(number.begin(), number.end(), ',', '.');
  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (number.empty() || error != std::errc() || end != number.data() + number.size() || !std::isfinite(value)) {
    return previous;
  }
  // Rounded to the nearest tenth, so 17.54 gives 175; negative input clamps to 0 and anything
  // above 3000 to 30000.
  return static_cast<int>(std::clamp(std::lround(value * 10), 0L, 30000L));
}

const std::vector<unsigned>& StandardBaudRates() {
  static const std::vector<unsigned> rates{110,   300,   600,    1200,   2400,   4800,   9600,   14400,  19200,
                                           38400, 56000, 57600,  115200, 128000, 230400, 256000, 460800, 921600};
  return rates;
}

std::optional<unsigned> ReadBaudRate(std::string_view text) {
  text = Trim(text);
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars accepts no sign and no trailing text, so "+9600" and "9600 bps" are rejected;
  // blanks were trimmed first.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < 110 || value > 921600) return std::nullopt;
  return value;
}

std::string CheckSerialFields(std::string_view portName, std::string_view baudRate, std::string_view ending) {
  // The port name is checked first, so only its message is returned when both fields are bad.
  if (Trim(portName).empty()) return std::string(kInvalidPortNameText) + std::string(ending);
  if (!ReadBaudRate(baudRate)) return std::string(kInvalidBaudRateText) + std::string(ending);
  return {};
}

std::vector<std::string> SerialPortChoices(const std::string& storedName, const std::filesystem::path& devFolder) {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(devFolder, error)) {
    const std::string name = entry.path().filename().string();
    for (const char* prefix : {"ttyS", "ttyUSB", "ttyACM"}) {
      const std::string_view p(prefix);
      // The prefix must be followed by at least one character, all digits, so "ttyS" alone and
      // "ttyS0a" are skipped.
      if (name.size() > p.size() && name.compare(0, p.size(), p) == 0 &&
          std::all_of(name.begin() + static_cast<long>(p.size()), name.end(),
                      [](char c) { return c >= '0' && c <= '9'; })) {
        found.push_back((devFolder / name).string());
      }
    }
  }
  std::sort(found.begin(), found.end(), NaturalLess);
  const std::string shown = ShownPortName(storedName);
  // A stored port that is no longer present stays selectable at the top of the list; a blank
  // stored name adds nothing.
  if (!Trim(shown).empty() && std::find(found.begin(), found.end(), shown) == found.end()) {
    found.insert(found.begin(), shown);
  }
  return found;
}

std::string ShownPortName(const std::string& storedName) { return calls::SerialDevicePath(storedName); }

TArchiveSpan NextArchiveSpan(double nextArchive, double periodDays, double keepLastDays) {
  // With nextArchive 100, period 30 and keep-last 7, the span is 63..93.
  const double to = nextArchive - keepLastDays;
  return {to - periodDays, to};
}

int TGdmGlobalSettings::Vat() const { return gdm_.Vat(); }
bool TGdmGlobalSettings::ConfirmExit() const { return gdm_.ConfirmExit(); }
int TGdmGlobalSettings::MinimumAccessLevel() const { return gdm_.MinimumAccessLevel(); }
int TGdmGlobalSettings::PbxType() const { return gdm_.PbxType(); }

void TGdmGlobalSettings::Set(int vat, bool confirmExit, int minimumAccessLevel, int pbxType) {
  gdm_.SetVat(vat);
  gdm_.SetConfirmExit(confirmExit);
  gdm_.SetMinimumAccessLevel(minimumAccessLevel);
  gdm_.SetPbxType(pbxType);
}

void TGdmGlobalSettings::Save() { gdm_.WriteGlobalSettings(); }

TSettingsBatch::TSettingsBatch(runtime::TIBIniFile& store) : store_(store), autoUpdate_(store.AutoUpdate()) {
  store_.SetAutoUpdate(false);
}

TSettingsBatch::~TSettingsBatch() {
  try {
    // Without Commit, the batched writes are still flushed on destruction.
    if (!committed_) store_.UpdateFile();
    store_.SetAutoUpdate(autoUpdate_);
  } catch (...) {
    // A destructor never throws; the store reports dropped writes itself.
  }
}

void TSettingsBatch::Commit() {
  store_.UpdateFile();
  store_.SetAutoUpdate(autoUpdate_);
  committed_ = true;
}

}  // namespace app
