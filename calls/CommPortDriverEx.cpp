/*
 * Drives a serial port through TSerialPort. Connect opens the named device, applies the line
 * settings and sizes the receive buffer, then starts a Qt timer whose ticks run Poll, which reads
 * waiting bytes and passes them to OnReceiveData. Each line-setting setter stores a clamped index
 * and calls ApplyLineSettings. On an open port this pushes all settings at once and purges both
 * queues; while closed it only keeps them for the next Connect. Write paces itself by OutputFree,
 * which is derived from the configured output size. Settings travel as a nine-item comma text
 * whose unreadable items fall back to defaults.
 */
#include "calls/CommPortDriverEx.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <thread>

#include "common/CommaText.h"
#include "runtime/IniFile.h"

namespace calls {
namespace {

// Indexed by TBaudRate's order, e.g. br110 is 1, giving 110. SetBaudRate returns before indexing
// for brCustom, so slot 0 is not read there.
constexpr unsigned kStandardRates[] = {0,     110,   300,   600,    1200,   2400,  4800,  9600,
                                       14400, 19200, 38400, 56000,  57600,  115200, 128000, 256000};

// Unlike from_chars, it accepts a leading '+'. The whole text must be a number, so "12x" and ""
// give nothing.
std::optional<long long> ParseInteger(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Values outside the 32-bit range take the fallback, e.g. "9999999999".
int IntegerOr(std::string_view text, int fallback) {
  const auto value = ParseInteger(text);
  if (!value || *value < INT32_MIN || *value > INT32_MAX) return fallback;
  return static_cast<int>(*value);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Any integer counts as a boolean: "0" gives false and "-1" gives true. Otherwise "true" or
// "false" in any case is read, and anything else takes the fallback.
bool BooleanOr(std::string_view text, bool fallback) {
  if (const auto value = ParseInteger(text)) return *value != 0;
  if (EqualsNoCase(text, "true")) return true;
  if (EqualsNoCase(text, "false")) return false;
  return fallback;
}

}  // namespace

TCommPortDriverEx::TCommPortDriverEx() {
  // The timer does not run until Connect starts it.
  QObject::connect(&pollTimer_, &QTimer::timeout, [this] { Poll(); });
}

TCommPortDriverEx::~TCommPortDriverEx() { Disconnect(); }

bool TCommPortDriverEx::Connect() {
  if (Connected()) return true;
  if (!port_.Open(SerialDevicePath(portName_))) return false;
  // Linux sizes the device queues itself; the sizes bound our reads and
  // the room OutputFree reports.
  if (!ApplyLineSettings()) {
    // Closing when the settings are refused keeps Connected false, and ErrorText keeps the reason.
    port_.Close();
    return false;
  }
  // The buffer is sized only here, which is why SetInBufSize is ignored while open.
  receiveBuffer_.assign(inBufSize_, 0);
  pollTimer_.start(pollingDelay_);
  return true;
}

void TCommPortDriverEx::Disconnect() {
  pollTimer_.stop();
  port_.Close();
}

void TCommPortDriverEx::PauseReading() { pollTimer_.stop(); }

void TCommPortDriverEx::ResumeReading() {
  if (Connected() && !pollTimer_.isActive()) pollTimer_.start(pollingDelay_);
}

bool TCommPortDriverEx::ApplyLineSettings() {
  if (!Connected()) return true;
  TSerialLineSettings settings;
  settings.BaudRate = baudRateValue_;
  // Index 0..3 maps to 5..8 data bits.
  settings.DataBits = dataBits_ + 5;
  settings.Parity = parity_;
  settings.StopBits = stopBits_;
  settings.HwFlow = hwFlow_;
  settings.SwFlow = swFlow_ == 1;
  settings.Dtr = enableDtrOnOpen_;
  // The purge runs only after a successful apply.
  return port_.Apply(settings) && port_.Purge(true, true);
}

void TCommPortDriverEx::Poll() {
  // A few buffers per poll keep up with a fast line; the bound keeps one poll
  // short.
  constexpr int kReadsPerPoll = 16;
  // Re-checked on each read, so a callback that pauses or disconnects ends the poll at once.
  for (int read = 0; read < kReadsPerPoll && Connected() && pollTimer_.isActive(); ++read) {
    const int waiting = port_.InputWaiting();
    if (waiting <= 0) return;
    size_t wanted = std::min<size_t>(static_cast<size_t>(waiting), receiveBuffer_.size());
    // With a room of 0, nothing is read and the bytes stay queued in the port.
    if (ReceiveRoom) wanted = std::min(wanted, ReceiveRoom());
    if (wanted == 0) return;
    const ssize_t got = port_.Read(receiveBuffer_.data(), wanted);
    if (got <= 0) return;
    if (OnReceiveData) OnReceiveData(*this, receiveBuffer_.data(), static_cast<size_t>(got));
  }
}

int TCommPortDriverEx::LineStatus() const { return port_.ModemLines().value_or(0); }

bool TCommPortDriverEx::Purge(bool input, bool output) { return Connected() && port_.Purge(input, output); }

int TCommPortDriverEx::OutputFree() {
  if (!Connected()) return -1;
  const int queued = port_.OutputQueued();
  // An unknown queue length counts as no room, so Write waits instead of writing.
  if (queued < 0) return 0;
  // For example, outBufSize 2048 with 500 queued leaves 1548.
  return std::max(0, static_cast<int>(outBufSize_) - queued);
}

size_t TCommPortDriverEx::Write(const char* data, size_t count, int timeoutMs) {
  if (!Connected()) return 0;
  using Clock = std::chrono::steady_clock;
  const auto timeout = std::chrono::milliseconds(timeoutMs);
  auto lastProgress = Clock::now();
  size_t written = 0;
  while (written < count) {
    const int room = OutputFree();
    if (room > 0) {
      // With CheckLineStatus on and every status line down, the write stops and returns the
      // partial count.
      if (checkLineStatus_ && LineStatus() == 0) break;
      const ssize_t n = port_.Write(data + written, std::min<size_t>(static_cast<size_t>(room), count - written));
      if (n > 0) {
        written += static_cast<size_t>(n);
        lastProgress = Clock::now();
        continue;
      }
    }
    // The time-out runs from the last progress, not from the start, so a slowly draining line
    // keeps writing.
    if (Clock::now() - lastProgress > timeout) break;
    // A write waits at most 10 ms for the device.
    if (room > 0) {
      port_.WaitWritable(10);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  return written;
}

bool TCommPortDriverEx::SendString(std::string_view text) {
  return Write(text.data(), text.size(), outputTimeout_) == text.size();
}

// Items 7 and 8 hold "keep off" flags: enabled DTR writes "0", and LoadSettingsText reads "0" as
// keepDtrOff false, so DTR stays enabled.
std::string TCommPortDriverEx::SettingsText() const {
  return common::JoinCommaText({
      portName_,
      std::to_string(baudRateValue_),
      std::to_string(dataBits_),
      std::to_string(parity_),
      std::to_string(stopBits_),
      std::to_string(hwFlow_),
      std::to_string(swFlow_),
      enableDtrOnOpen_ ? "0" : "-1",
      checkLineStatus_ ? "0" : "-1",
  });
}

void TCommPortDriverEx::LoadSettingsText(std::string_view text) {
  const std::vector<std::string> items = common::SplitCommaText(text);
  if (items.size() < 9) {
    // The defaults are COM1 at 9600 baud with 8 data bits, DTR kept off and the line check on.
    SetAll("\\\\.\\COM1", 9600, 3, 0, 0, 0, 0, true, false);
    return;
  }
  // A zero, negative or unreadable rate becomes 9600.
  const int baud = IntegerOr(items[1], 9600);
  SetAll(items[0], baud > 0 ? static_cast<unsigned>(baud) : 9600, IntegerOr(items[2], 3), IntegerOr(items[3], 0),
         IntegerOr(items[4], 0), IntegerOr(items[5], 0), IntegerOr(items[6], 0), BooleanOr(items[7], true),
         BooleanOr(items[8], false));
}

void TCommPortDriverEx::LoadSettings(runtime::TDBIniFile& store, const std::string& section,
                                     const std::string& key) {
  LoadSettingsText(store.ReadString(section, key, ""));
}

void TCommPortDriverEx::SaveSettings(runtime::TDBIniFile& store, const std::string& section,
                                     const std::string& key) const {
  store.WriteString(section, key, SettingsText());
}

void TCommPortDriverEx::SetAll(const std::string& portName, unsigned baudRateValue, int dataBits, int parity,
                               int stopBits, int hwFlow, int swFlow, bool keepDtrOff, bool noDeviceCheck) {
  // While open, the name is left as it is but the line settings below still apply.
  SetPortName(portName);
  baudRateValue_ = baudRateValue;
  // Stored as a custom rate even when the value matches a standard one.
  baudRate_ = TBaudRate::brCustom;
  dataBits_ = std::clamp(dataBits, 0, 3);
  parity_ = std::clamp(parity, 0, 4);
  stopBits_ = std::clamp(stopBits, 0, 2);
  hwFlow_ = std::clamp(hwFlow, 0, 2);
  swFlow_ = std::clamp(swFlow, 0, 1);
  enableDtrOnOpen_ = !keepDtrOff;
  checkLineStatus_ = !noDeviceCheck;
  // The result is dropped; a refused apply shows only in ErrorText.
  ApplyLineSettings();
}

void TCommPortDriverEx::SetPort(int port) {
  // Out-of-range numbers are ignored. Port 0 marks the name as custom and keeps it.
  if (Connected() || port < 0 || port > 16) return;
  portNumber_ = port;
  if (port > 0) portName_ = "\\\\.\\COM" + std::to_string(port);
}

void TCommPortDriverEx::SetPortName(const std::string& name) {
  if (Connected()) return;
  portName_ = name;
  // A name set directly counts as custom, even when it spells a COM port.
  portNumber_ = 0;
}

bool TCommPortDriverEx::SetBaudRate(TBaudRate rate) {
  baudRate_ = rate;
  if (rate == TBaudRate::brCustom) return true;
  baudRateValue_ = kStandardRates[static_cast<int>(rate)];
  return ApplyLineSettings();
}

bool TCommPortDriverEx::SetBaudRateValue(unsigned value) {
  baudRateValue_ = value;
  baudRate_ = TBaudRate::brCustom;
  return ApplyLineSettings();
}

bool TCommPortDriverEx::SetDataBits(int index) {
  dataBits_ = std::clamp(index, 0, 3);
  return ApplyLineSettings();
}

bool TCommPortDriverEx::SetStopBits(int index) {
  stopBits_ = std::clamp(index, 0, 2);
  return ApplyLineSettings();
}

bool TCommPortDriverEx::SetParity(int index) {
  parity_ = std::clamp(index, 0, 4);
  return ApplyLineSettings();
}

bool TCommPortDriverEx::SetHwFlow(int index) {
  hwFlow_ = std::clamp(index, 0, 2);
  return ApplyLineSettings();
}

bool TCommPortDriverEx::SetSwFlow(int index) {
  swFlow_ = std::clamp(index, 0, 1);
  return ApplyLineSettings();
}

bool TCommPortDriverEx::SetEnableDTROnOpen(bool on) {
  enableDtrOnOpen_ = on;
  return ApplyLineSettings();
}

void TCommPortDriverEx::SetInBufSize(unsigned size) {
  // For example, 100 becomes 128 and 10000 becomes 8192.
  if (!Connected()) inBufSize_ = std::clamp(size, 128u, 8192u);
}

void TCommPortDriverEx::SetOutBufSize(unsigned size) {
  if (!Connected()) outBufSize_ = std::clamp(size, 128u, 8192u);
}

void TCommPortDriverEx::SetPollingDelay(int ms) {
  pollingDelay_ = std::max(5, ms);
  // A running timer restarts with the new period. For example, 1 ms becomes 5.
  if (pollTimer_.isActive()) pollTimer_.start(pollingDelay_);
}

}  // namespace calls
