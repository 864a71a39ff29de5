// The settings dialogs' checks and conversions, without a display.
#include "app/SettingsPages.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/db/TempDatabase.h"

namespace app {
namespace {

// VAT is kept as an integer in tenths of a percent: "17.5%" reads as 175 and VatText(5) prints
// "0.5%". ReadVatText takes the typed text and the value held before, and returns that earlier
// value when the text cannot be read.
TEST(SettingsPagesTest, VatTextRoundTrips) {
  struct TCase {
    const char* typed;
    int previous;
    int expected;
  };
  // Each case traces one rule. A comma works like a point. Spaces and the percent sign are
  // optional. "0.04%" rounds down to 0 and "0.05%" rounds up to 1 tenth. Empty text or text with
  // letters keeps the previous value (190). "5000%" is capped at 30000. "-3%" is raised to 0.
  for (const TCase& c : std::initializer_list<TCase>{{"17.5%", 200, 175},
                                                    {"17,5 %", 200, 175},
                                                    {" 20 ", 0, 200},
                                                    {"0.04%", 200, 0},
                                                    {"0.05%", 200, 1},
                                                    {"abc%", 190, 190},
                                                    {"", 190, 190},
                                                    {"12x%", 190, 190},
                                                    {"5000%", 0, 30000},
                                                    {"-3%", 100, 0}}) {
    // The typed text is streamed into the failure message so that a failing case names itself.
    EXPECT_EQ(ReadVatText(c.typed, c.previous), c.expected) << c.typed;
  }
  EXPECT_EQ(VatText(200), "20%");
  EXPECT_EQ(VatText(175), "17.5%");
  EXPECT_EQ(VatText(5), "0.5%");
  // 1234 prints as "123.4%" and reads back as 1234, so no precision is lost between the two
  // functions.
  EXPECT_EQ(ReadVatText(VatText(1234), 0), 1234);
}

// CheckSerialFields returns the message for the first bad field, with the role appended, or an
// empty string when both fields are good.
TEST(SettingsPagesTest, SerialFieldsNameTheFirstBadValue) {
  EXPECT_EQ(CheckSerialFields("/dev/ttyS0", "100", kForReceiver), "Please, enter a valid baud rate. for receiver.");
  // Here the port is blank and the baud rate is also bad, yet only the port is named, so the port
  // is checked before the baud rate.
  EXPECT_EQ(CheckSerialFields("  ", "100", kForModem), "Please, enter a valid port name for modem.");
  EXPECT_EQ(CheckSerialFields("/dev/ttyS0", "9600", kForTerminal), "");
  // These are rejected: empty text, 109 (just below the lowest accepted 110), 921601 (just above
  // the highest accepted 921600), a fraction, an inner blank, a sign and letters.
  for (const char* bad : {"", "109", "921601", "9600.5", "96 00", "-9600", "x"}) {
    EXPECT_FALSE(ReadBaudRate(bad)) << bad;
  }
  // Surrounding blanks are trimmed, and both 110 and 921600 are inside the range.
  EXPECT_EQ(ReadBaudRate(" 110 "), 110u);
  EXPECT_EQ(ReadBaudRate("921600"), 921600u);
  EXPECT_EQ(ReadBaudRate("31250"), 31250u);  // a custom rate typed into the list
}

// A temporary folder stands in for the device folder, and its plain files are the candidate ports.
// Only ttyS, ttyUSB and ttyACM names followed by digits are offered, so tty0, ttySX, null and a
// bare ttyS are left out.
TEST(SettingsPagesTest, PortListOffersThisMachinesPortsAndTheStoredOne) {
  const std::filesystem::path dev = dbtest::MakeTempFolder();
  for (const char* name : {"ttyS10", "ttyS2", "ttyUSB0", "ttyACM1", "tty0", "ttySX", "null", "ttyS"}) {
    std::ofstream(dev / name).put('x');
  }
  const std::string d = dev.string();
  // The choices sort by prefix and then by number as a number, so ttyS2 comes before ttyS10.
  EXPECT_EQ(SerialPortChoices("", dev),
            (std::vector<std::string>{d + "/ttyACM1", d + "/ttyS2", d + "/ttyS10", d + "/ttyUSB0"}));
  // An older Windows-style name is shown as the device it stands for.
  EXPECT_EQ(ShownPortName("\\\\.\\COM3"), "/dev/ttyS2");
  EXPECT_EQ(ShownPortName("/dev/ttyUSB0"), "/dev/ttyUSB0");
  // A stored name that is not among the found ports is put first, in its shown form, so the
  // current setting stays selectable.
  EXPECT_EQ(SerialPortChoices("\\\\.\\COM3", dev).front(), "/dev/ttyS2");
  // A stored name that is already in the list is not added a second time, so the list keeps its 4
  // entries.
  EXPECT_EQ(SerialPortChoices(d + "/ttyS2", dev).size(), 4u);
  std::filesystem::remove_all(dev);
}

}  // namespace
}  // namespace app
