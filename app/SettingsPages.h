// What the settings dialogs check and convert, kept apart from the widgets so
// it can be driven without a display: the VAT text, the serial port fields,
// TCP ports, the port names this machine offers, and the global settings the
// dialogs hand back to the global data module.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runtime {
class TIBIniFile;
}

namespace app {

class TGDM;

// "Please, enter a valid port name" / "Please, enter a valid baud rate."
// followed by one of the endings.
inline constexpr const char* kInvalidPortNameText = "Please, enter a valid port name";
inline constexpr const char* kInvalidBaudRateText = "Please, enter a valid baud rate.";
inline constexpr const char* kForModem = " for modem.";
inline constexpr const char* kForTerminal = " for terminal.";
inline constexpr const char* kForReceiver = " for receiver.";
inline constexpr const char* kApplyingSettingsText = "Applying and saving settings...";

// 200 shows "20%", 175 "17.5%".
std::string VatText(int vatPerMille);
// The number typed before the "%" times ten, rounded; previous when it is not
// a number. Kept within 0..30000.
int ReadVatText(std::string_view text, int previous);

// The rates the baud rate list offers.
const std::vector<unsigned>& StandardBaudRates();
// A whole number from 110 to 921600, blanks around it allowed.
std::optional<unsigned> ReadBaudRate(std::string_view text);
// The message for the first bad field, empty when both are good.
std::string CheckSerialFields(std::string_view portName, std::string_view baudRate, std::string_view ending);

// The ports the port list offers: /dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM* found
// in devFolder (in natural order), and the shown form of the stored name
// first when it is not among them.
std::vector<std::string> SerialPortChoices(const std::string& storedName,
                                           const std::filesystem::path& devFolder = "/dev");
// The stored name as the list shows it: an older "\\.\COMn" becomes the
// device it stands for.
std::string ShownPortName(const std::string& storedName);

// The next automatic archive: it ends keep-last days before it is due and
// spans the archive period before that.
struct TArchiveSpan {
  double from = 0;
  double to = 0;
};
TArchiveSpan NextArchiveSpan(double nextArchive, double periodDays, double keepLastDays);

// TCP ports a user may choose: 1..65535.
inline constexpr int kMinTcpPort = 1;
inline constexpr int kMaxTcpPort = 65535;

// The global settings the "Settings" dialog edits; the program's are the
// global data module's (TGdmGlobalSettings), tests give their own.
class IGlobalSettings {
 public:
  virtual ~IGlobalSettings() = default;
  virtual int Vat() const = 0;
  virtual bool ConfirmExit() const = 0;
  virtual int MinimumAccessLevel() const = 0;
  virtual int PbxType() const = 0;
  virtual void Set(int vat, bool confirmExit, int minimumAccessLevel, int pbxType) = 0;
  // "Prices"/"vat", "Shutdown"/"confirm_exit", "minimum_access_level",
  // "ChargeAndBlock"/"pbx_type".
  virtual void Save() = 0;
};

class TGdmGlobalSettings final : public IGlobalSettings {
 public:
  explicit TGdmGlobalSettings(TGDM& gdm) : gdm_(gdm) {}
  int Vat() const override;
  bool ConfirmExit() const override;
  int MinimumAccessLevel() const override;
  int PbxType() const override;
  void Set(int vat, bool confirmExit, int minimumAccessLevel, int pbxType) override;
  void Save() override;

 private:
  TGDM& gdm_;
};

// Writes between construction and Commit reach the store in one commit;
// the store's write-through mode is restored afterwards.
class TSettingsBatch {
 public:
  explicit TSettingsBatch(runtime::TIBIniFile& store);
  ~TSettingsBatch();
  TSettingsBatch(const TSettingsBatch&) = delete;
  TSettingsBatch& operator=(const TSettingsBatch&) = delete;
  void Commit();

 private:
  runtime::TIBIniFile& store_;
  bool autoUpdate_;
  bool committed_ = false;
};

}  // namespace app
