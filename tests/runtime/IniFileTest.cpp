// The settings store over INI in real database files.
#include "runtime/IniFile.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <string>
#include <vector>

#include "tests/db/TempDatabase.h"

namespace {

using runtime::TIBIniFile;

class IniFileTest : public ::testing::Test {
 protected:
  // The rows of INI as "section/key=value", in table order, seen by another connection.
  std::vector<std::string> CommittedRows() {
    db::TTransaction tr(other_, db::kReadCommitted);
    db::TStatement s(tr, "select INI_SECTION, INI_KEY, INI_VALUE from INI");
    s.Execute();
    std::vector<std::string> rows;
    while (s.Fetch()) {
      rows.push_back(db::AsString(s.Field(0)) + "/" + db::AsString(s.Field(1)) + "=" +
                     (db::IsNull(s.Field(2)) ? "\\N" : db::AsString(s.Field(2))));
    }
    return rows;
  }

  dbtest::TTempDatabase temp_;
  db::TDatabase db_ = temp_.Connect();
  db::TDatabase other_ = temp_.Connect();
};

TEST_F(IniFileTest, TypedReadsConvertTheStoredTextOrGiveTheDefault) {
  struct TCase {
    const char* stored;
    int integer;  // ReadInteger with default -99
    bool boolean;  // ReadBool with default true
    double real;  // ReadFloat with default -1.5
  };
  const TCase cases[] = {
      {"42", 42, true, 42},
      {"-7", -7, true, -7},
      {"0", 0, false, 0},
      {"2", 2, true, 2},
      {"0x1F", 31, true, -1.5},
      {"0X7fffffff", 2147483647, true, -1.5},
      {"0x", -99, true, -1.5},
      {"0xG1", -99, true, -1.5},
      {"12 ", -99, true, -1.5},
      {" 12", -99, true, -1.5},
      {"", -99, true, -1.5},
      {"abc", -99, true, -1.5},
      {"99999999999", -99, true, 99999999999.0},
      {"0.5", -99, true, 0.5},
      {"0,5", -99, true, -1.5},
      {"-2.5e3", -99, true, -2500},
  };
  TIBIniFile ini(db_);
  for (const TCase& c : cases) {
    ini.WriteString("Types", "k", c.stored);
    EXPECT_EQ(ini.ReadString("Types", "k", "default"), c.stored);
    EXPECT_EQ(ini.ReadInteger("Types", "k", -99), c.integer) << '"' << c.stored << '"';
    EXPECT_EQ(ini.ReadBool("Types", "k", true), c.boolean) << '"' << c.stored << '"';
    EXPECT_EQ(ini.ReadFloat("Types", "k", -1.5), c.real) << '"' << c.stored << '"';
  }
  EXPECT_FALSE(ini.ReadBool("Types", "missing", false));
  EXPECT_EQ(ini.ReadInteger("Types", "missing", 3600), 3600);
  EXPECT_EQ(ini.ReadString("Types", "missing", "dflt"), "dflt");
  EXPECT_EQ(ini.ReadString("types", "k", "dflt"), "dflt");  // letter case counts
}

// A locale whose decimal separator is a comma, made for the test.
class CommaLocale {
 public:
  explicit CommaLocale(const std::filesystem::path& folder) {
    const std::filesystem::path source = folder / "comma.src";
    std::ofstream(source) << "LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n"
                             "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\n"
                             "grouping 3;3\nEND LC_NUMERIC\n";
    for (const char* category : {"LC_COLLATE", "LC_TIME", "LC_MONETARY", "LC_MESSAGES"}) {
      std::ofstream(source, std::ios::app)
          << category << "\ncopy \"POSIX\"\nEND " << category << "\n";
    }
    const std::string command = "localedef -c -i '" + source.string() + "' -f UTF-8 '" +
                                (folder / "xx_COMMA.UTF-8").string() + "' >/dev/null 2>&1";
    (void)std::system(command.c_str());
    setenv("LOCPATH", folder.c_str(), 1);
    active_ = std::setlocale(LC_ALL, "xx_COMMA.UTF-8") != nullptr;
    if (active_) std::locale::global(std::locale("xx_COMMA.UTF-8"));
  }
  ~CommaLocale() {
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
  }
  bool Active() const { return active_; }

 private:
  bool active_ = false;
};

TEST_F(IniFileTest, TypedWritesUseAPointUnderAnyLocale) {
  CommaLocale comma(temp_.Folder());
  ASSERT_TRUE(comma.Active()) << "could not make a comma locale";
  char printed[16];
  std::snprintf(printed, sizeof printed, "%.1f", 0.5);
  ASSERT_STREQ(printed, "0,5");  // the locale is in force

  struct TCase {
    const char* key;
    double value;
    const char* stored;
  };
  const TCase cases[] = {
      {"half", 0.5, "0.5"},
      {"third", 1.0 / 3, "0.333333333333333"},
      {"big", 1e20, "1e+20"},
      {"negative", -1234.25, "-1234.25"},
      {"whole", 3, "3"},
  };
  TIBIniFile ini(db_);
  for (const TCase& c : cases) {
    ini.WriteFloat("Float", c.key, c.value);
    EXPECT_EQ(ini.ReadString("Float", c.key, ""), c.stored);
    EXPECT_NEAR(ini.ReadFloat("Float", c.key, -1), c.value, 1e-14 * std::abs(c.value));
  }
  ini.WriteInteger("Int", "vat", -200);
  ini.WriteBool("Bool", "on", true);
  ini.WriteBool("Bool", "off", false);
  EXPECT_EQ(ini.ReadString("Int", "vat", ""), "-200");
  EXPECT_EQ(ini.ReadString("Bool", "on", ""), "1");
  EXPECT_EQ(ini.ReadString("Bool", "off", ""), "0");
}

TEST_F(IniFileTest, WritesUpdateOneRowAndDeleteKeyKeepsIt) {
  TIBIniFile ini(db_);
  ini.SetAutoUpdate(true);
  ini.WriteString("Receiver", "socket_info", "10.0.0.1:9000");
  ini.WriteString("Receiver", "socket_info", "10.0.0.2:9001");
  ini.WriteInteger("Receiver", "max_connections", 4);
  EXPECT_EQ(CommittedRows(), (std::vector<std::string>{"Receiver/socket_info=10.0.0.2:9001",
                                                       "Receiver/max_connections=4"}));

  ini.DeleteKey("Receiver", "max_connections");
  EXPECT_EQ(ini.ReadString("Receiver", "max_connections", "dflt"), "");
  EXPECT_EQ(ini.ReadInteger("Receiver", "max_connections", 1), 1);
  ini.DeleteKey("Receiver", "never_written");
  EXPECT_EQ(ini.ReadString("Receiver", "never_written", "dflt"), "");
  EXPECT_EQ(CommittedRows().size(), 3u);

  // A null value reads as the empty text too.
  db::TTransaction tr(other_, db::kReadCommitted);
  db::ExecuteImmediate(tr, "insert into INI values ('Prices', 'vat', null)");
  tr.Commit();
  EXPECT_EQ(ini.ReadString("Prices", "vat", "dflt"), "");
  EXPECT_EQ(ini.ReadInteger("Prices", "vat", 200), 200);
}

TEST_F(IniFileTest, SectionsListInTableOrderAndEraseIgnoresCase) {
  TIBIniFile ini(db_);
  ini.SetAutoUpdate(true);
  const char* rows[][3] = {{"Receiver", "a", "1"}, {"Receiver", "b", "2"}, {"Inserter", "c", "3"},
                           {"RECEIVER", "d", "4"}, {"Prices", "vat", "200"}};
  for (const auto& row : rows) ini.WriteString(row[0], row[1], row[2]);

  std::vector<std::string> list = {"kept"};
  ini.ReadSection("Receiver", list);
  EXPECT_EQ(list, (std::vector<std::string>{"kept", "a", "b"}));
  list.clear();
  ini.ReadSectionValues("Receiver", list);
  EXPECT_EQ(list, (std::vector<std::string>{"1", "2"}));
  list.clear();
  ini.ReadSections(list);
  EXPECT_EQ(list, (std::vector<std::string>{"Receiver", "Inserter", "RECEIVER", "Prices"}));

  ini.EraseSection("receiver");
  EXPECT_EQ(CommittedRows(), (std::vector<std::string>{"Inserter/c=3", "Prices/vat=200"}));
  list.clear();
  ini.ReadSection("Receiver", list);
  EXPECT_TRUE(list.empty());
}

TEST_F(IniFileTest, AutoUpdateOffBatchesWritesIntoOneCommit) {
  TIBIniFile ini(db_);
  ini.SetAutoUpdate(true);
  ini.WriteString("Inserter", "max_record_count", "5");
  EXPECT_EQ(CommittedRows().size(), 1u);  // each write commits at once

  ini.SetAutoUpdate(false);
  ini.WriteString("Inserter", "max_record_count", "7");
  ini.WriteString("Inserter", "max_interval", "9");
  ini.EraseSection("Other");
  EXPECT_EQ(CommittedRows(), (std::vector<std::string>{"Inserter/max_record_count=5"}));
  EXPECT_EQ(ini.ReadString("Inserter", "max_interval", ""), "9");  // seen by the writer

  ini.SetAutoUpdate(true);  // ends the batch
  EXPECT_EQ(CommittedRows(), (std::vector<std::string>{"Inserter/max_record_count=7",
                                                       "Inserter/max_interval=9"}));
}

TEST_F(IniFileTest, AWriteMeetingAnotherConnectionsUpdateFailsSilently) {
  TIBIniFile ini(db_);
  std::vector<std::string> reported;
  ini.SetWriteFailureSink([&](const std::string& message) { reported.push_back(message); });
  ini.SetAutoUpdate(true);
  ini.WriteString("Receiver", "com_port_info", "old");

  db::TTransaction holder(other_, db::kReadCommitted);
  db::ExecuteImmediate(holder, "update INI set INI_VALUE = 'theirs' where INI_KEY = 'com_port_info'");

  EXPECT_NO_THROW(ini.WriteString("Receiver", "com_port_info", "mine"));
  EXPECT_NO_THROW(ini.DeleteKey("Receiver", "com_port_info"));
  EXPECT_EQ(ini.ReadString("Receiver", "com_port_info", ""), "old");
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_NE(reported[0].find("com_port_info"), std::string::npos) << reported[0];

  // Other keys are written as usual meanwhile.
  ini.WriteString("Receiver", "socket_info", "x");
  EXPECT_EQ(ini.ReadString("Receiver", "socket_info", ""), "x");

  holder.Rollback();
  EXPECT_EQ(ini.ReadString("Receiver", "com_port_info", ""), "old");
  ini.WriteString("Receiver", "com_port_info", "mine");
  EXPECT_EQ(CommittedRows()[0], "Receiver/com_port_info=mine");
}

TEST_F(IniFileTest, WorksOverAnyTableByColumnPosition) {
  {
    db::TTransaction tr(db_, db::kSnapshot);
    db::ExecuteImmediate(tr, "create table OTHER_INI (S varchar(20), K varchar(20), V varchar(20), "
                             "EXTRA integer)");
    tr.Commit();
  }
  db::TTransaction tr(db_, db::kReadCommitted);
  runtime::TDBIniFile ini(tr, "OTHER_INI");
  ini.WriteString("Section", "key", "value");
  EXPECT_EQ(ini.ReadString("Section", "key", ""), "value");
  tr.Commit();
  EXPECT_THROW(runtime::TDBIniFile(tr, "INI; drop table INI"), std::invalid_argument);
}

}  // namespace
