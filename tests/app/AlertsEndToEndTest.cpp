// Alert rules end to end: the installed headless program captures calls over
// TCP, the rules fire, mails reach a real SMTP server on 127.0.0.1 once each,
// a block reaches a modem played on a pseudo-terminal, and a mail server that
// goes away and comes back loses no mail.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "calls/CallString.h"
#include "common/Clock.h"
#include "db/Database.h"
#include "db/EmbeddedEngine.h"
#include "tests/calls/PseudoTerminal.h"
#include "tests/mail/MailTestSupport.h"
#include "tests/support/InstalledProgram.h"
#include "tests/support/SmtpSink.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::ConnectWithin;
using testsupport::FreePort;
using testsupport::ReadFile;
using testsupport::WaitUntil;

// The modem on the master end of a pseudo-terminal, in a thread of its own:
// "OK" to every line, "BUSY" to dial lines unless told to stay silent.
class TModem {
 public:
  // The thread starts in the constructor body, after every member, the pseudo-terminal included,
  // is initialized.
  TModem() { thread_ = std::thread([this] { Run(); }); }
  // Run checks stop_ at each turn of its loop, so join returns once its current read or sleep
  // ends.
  ~TModem() {
    stop_ = true;
    thread_.join();
  }
  const std::string& SlavePath() const { return pty_.SlavePath(); }
  // Returns a copy taken under the lock, so the caller reads it while the modem thread keeps
  // appending.
  std::vector<std::string> Dialled() const {
    std::lock_guard lock(mutex_);
    return dialled_;
  }
  // Set to true to make the modem answer nothing to a dial line.
  std::atomic<bool> silentDial{false};

 private:
  // Bytes collect in pending until a CRLF completes a line. A partial line waits for the rest. A
  // read of 0 or less sleeps 10 ms and tries again.
  void Run() {
    std::string pending;
    while (!stop_) {
      char buffer[256];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) {
        std::this_thread::sleep_for(10ms);  // nothing yet, or the port is closed
        continue;
      }
      pending.append(buffer, static_cast<size_t>(n));
      for (size_t end; (end = pending.find("\r\n")) != std::string::npos;) {
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 2);
        std::string answer = "OK\r\n";
        // A line starting with "atdt" is a dial: the rest is recorded as what was dialled, and the
        // answer is BUSY unless silentDial is set.
        if (line.rfind("atdt", 0) == 0) {
          std::lock_guard lock(mutex_);
          dialled_.push_back(line.substr(4));
          answer = silentDial ? "" : "BUSY\r\n";
        }
        // A failed write is ignored and the next line is handled.
        if (!answer.empty() && ::write(master_, answer.data(), answer.size()) < 0) continue;
      }
    }
  }

  calls::testing::TPseudoTerminal pty_;
  // master_ is taken from pty_, so pty_ must be declared before it. thread_ is declared last, so
  // Run never sees an uninitialized member.
  const int master_ = pty_.Master();
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> dialled_;
  std::thread thread_;
};


// Each test gets its own installed program in a new temporary home, which is removed afterwards.
class AlertsEndToEndTest : public ::testing::Test {
 protected:
  // mkdtemp replaces the XXXXXX in the pattern and creates the folder.
  void SetUp() override {
    char pattern[] = "/tmp/dialtrove-alerts-XXXXXX";
    home_ = ::mkdtemp(pattern);
    std::string output;
    ASSERT_EQ(testsupport::InstallProgram(home_, &output), 0) << output;
  }
  void TearDown() override {
    testsupport::KillProgram(pid_);
    fs::remove_all(home_);
  }

  // Runs the installed command-line tool with its output captured; the exit status is returned.
  int Tool(const std::vector<std::string>& args, std::string* output) {
    output->clear();
    return testsupport::RunInstalledTool(home_, args, output);
  }
  // Settings go into the .NEW database file. The listing after the run reads DIALTROVE.FDB
  // instead.
  void Setting(const std::string& section, const std::string& key, const std::string& value) {
    std::string output;
    EXPECT_EQ(Tool({"setting", "--db", NewDatabase().string(), section, key, value}, &output), 0) << output;
  }
  // Waits up to 60 s for the program to stop, then clears pid_.
  int Stop() {
    const int status = testsupport::StopProgram(pid_, 60s);
    pid_ = -1;
    return status;
  }
  // Subjects are decoded from their encoded-word form so they compare as plain text.
  std::vector<std::string> Subjects(const testsupport::TSmtpSink& sink) {
    std::vector<std::string> subjects;
    for (const std::string& mail : sink.Mails()) subjects.push_back(mailtest::DecodeWords(mailtest::Header(mail, "Subject")));
    return subjects;
  }
  std::string Errors() const { return ReadFile(home_ / "logs" / "errors.log"); }

  fs::path NewDatabase() const { return home_ / "data" / "DIALTROVE.FDB.NEW"; }
  fs::path Database() const { return home_ / "data" / "DIALTROVE.FDB"; }

  fs::path home_;
  pid_t pid_ = -1;
};

TEST_F(AlertsEndToEndTest, RulesMailOnceEachBlockOnTheModemAndLoseNoMailWhileTheServerIsAway) {
  TModem modem;
  const int port = FreePort();
  const int smtpPort = FreePort();
  testsupport::TSmtpSink smtp(home_ / "smtp", smtpPort);
  Setting("Receiver", "socket_active", "1");
  Setting("Receiver", "app_is_server", "1");
  Setting("Receiver", "socket_info", "127.0.0.1:" + std::to_string(port));
  Setting("ChargeAndBlock", "extension_blocking", "1");
  Setting("Modem", "queue_halted", "0");
  Setting("Modem", "terminal", modem.SlavePath() + ",9600,3,0,0,0,0,0,-1");
  Setting("Modem", "answer_timeout", "30000");
  Setting("Mail", "host", "127.0.0.1");
  Setting("Mail", "port", std::to_string(smtpPort));
  Setting("Mail", "from", "dialtrove@example.com");
  Setting("Mail", "to", "fraud-desk@example.com");
  // A one-second retry lets the queued mail go out soon after the server is back.
  Setting("Mail", "retry_seconds", "1");
  std::string output;
  // The mail password is never stored in clear: without the installation's key it is refused.
  EXPECT_EQ(Tool({"setting", "--db", NewDatabase().string(), "Mail", "password", "secret"}, &output), 1);
  EXPECT_NE(output.find("sealed"), std::string::npos) << output;

  const fs::path bad = home_ / "bad-rules.ini";
  std::ofstream(bad) << "[Abroad]\nphone = 00\nhours = 7-9\n";
  EXPECT_EQ(Tool({"alerts", "--db", NewDatabase().string(), "rules", bad.string()}, &output), 2);
  EXPECT_NE(output.find("line 3: hours"), std::string::npos) << output;
  const fs::path rules = home_ / "rules.ini";
  std::ofstream(rules) << "[Abroad]\nphone = 00\naction = mail\n\n"
                          "[Burst]\ncount = 3\nwindow = 60\naction = mail, block\n";
  ASSERT_EQ(Tool({"alerts", "--db", NewDatabase().string(), "rules", rules.string()}, &output), 0) << output;
  EXPECT_EQ(output, "2 rules in force.\n");
  // With no file given, the tool prints the stored rules, which must equal the file exactly.
  ASSERT_EQ(Tool({"alerts", "--db", NewDatabase().string(), "rules"}, &output), 0);
  EXPECT_EQ(output, ReadFile(rules));
  {
    db::PrepareEmbeddedEngine();
    db::TDatabase database({NewDatabase().string(), "DIALTROVE", ""});
    db::TTransaction tr(database, db::kReadCommitted);
    db::ExecuteImmediate(tr, "insert into GROUPS (NAME) values ('Office')");
    db::ExecuteImmediate(tr,
                         "insert into EXTENSION (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, "
                         "RESET_INTERVAL, LAST_RESET) values ('105', 'Front desk', 'Office', 100, 100, 30, 46000)");
    // A new code would start with no money and be blocked by its limit: 106 has money.
    db::ExecuteImmediate(tr,
                         "insert into EXTENSION (CODE, NAME, GROUP_NAME, MONEY_LEFT, MONEY_LIMIT, "
                         "RESET_INTERVAL, LAST_RESET) values ('106', 'Sales', 'Office', 100, 100, 30, 46000)");
    db::TStatement script(tr, "update SCRIPT set TEXT = :TEXT");
    script.Set("TEXT", "if\r\nthen\r\n  rawcharge = 2;\r\nendif\r\n");
    script.Execute();
    tr.Commit();
  }

  calls::TCallString schema;
  ASSERT_TRUE(schema.LoadSchema(calls::kDefaultCallStringSchema));
  // Calls start at 10:00 on the test day plus minute minutes, since a day number's fraction is
  // (600 + minute) / 1440 of 1440 minutes.
  const auto render = [&](int minute, const std::string& phone, const std::string& extension) {
    calls::TCallData call;
    call.DateTime = *common::EncodeDate(2026, 11, 3) + (600 + minute) / 1440.0;
    call.Duration = 60;
    call.Phone = phone;
    call.Extension = extension;
    call.CallType = "1";
    return schema.Render(call);
  };

  smtp.Start();
  pid_ = testsupport::StartHeadless(home_);
  int fd = ConnectWithin(port, 60s);
  ASSERT_GE(fd, 0) << ReadFile(home_ / "stderr.txt");
  // Three calls from 105 within a minute. The first, abroad, fires Abroad. The third fires Burst
  // with 3 × 2.40 = 7.20, which mails and blocks 105: two mails and one dial.
  const std::string first = render(0, "0044123", "105") + render(1, "0888111", "105") + render(2, "0888222", "105");
  ASSERT_EQ(::send(fd, first.data(), first.size(), MSG_NOSIGNAL), static_cast<ssize_t>(first.size()));

  ASSERT_TRUE(WaitUntil([&] { return smtp.Mails().size() >= 2; }, 60s)) << Errors();
  ASSERT_TRUE(WaitUntil([&] { return !modem.Dialled().empty(); }, 60s)) << Errors();
  EXPECT_EQ(modem.Dialled()[0], "*4,1,105");

  // The mail server goes away; a new alert's mail waits in the queue.
  smtp.Stop();
  const std::string second = render(5, "0049555", "106");
  ASSERT_EQ(::send(fd, second.data(), second.size(), MSG_NOSIGNAL), static_cast<ssize_t>(second.size()));
  ASSERT_TRUE(WaitUntil([&] { return Errors().find("not sent") != std::string::npos; }, 60s)) << Errors();
  smtp.Start();
  ASSERT_TRUE(WaitUntil([&] { return smtp.Mails().size() >= 3; }, 60s)) << Errors();
  std::this_thread::sleep_for(3s);  // more passes of the sender: nothing is sent twice
  ::close(fd);
  EXPECT_EQ(Stop(), 0) << ReadFile(home_ / "stderr.txt");

  // Delivery order is not fixed, so the subjects are sorted before comparing.
  std::vector<std::string> subjects = Subjects(smtp);
  std::sort(subjects.begin(), subjects.end());
  EXPECT_EQ(subjects, (std::vector<std::string>{"Dialtrove alert: Abroad \xE2\x80\x94 extension 105",
                                                "Dialtrove alert: Abroad \xE2\x80\x94 extension 106",
                                                "Dialtrove alert: Burst \xE2\x80\x94 extension 105"}));
  for (const std::string& mail : smtp.Mails()) EXPECT_EQ(mailtest::Header(mail, "X-Envelope-To"), "fraud-desk@example.com");
  const std::string commands = ReadFile(home_ / "logs" / "commands.log");
  // The block is queued exactly once even though Burst fired with a mail and a block.
  const std::size_t queued = commands.find("Queued command Block extension 105");
  ASSERT_NE(queued, std::string::npos) << commands;
  EXPECT_EQ(commands.find("Queued command Block extension 105", queued + 1), std::string::npos)
      << "one block for one alert\n" << commands;
  // The modem answers BUSY, so any further dial must still be the same block of 105.
  for (const std::string& dialled : modem.Dialled()) EXPECT_EQ(dialled, "*4,1,105");

  // The listing covers the one test day and shows each alert with its count and charge.
  ASSERT_EQ(Tool({"alerts", "--db", Database().string(), "list", "--from", "2026-11-03", "--to", "2026-11-03"}, &output), 0)
      << output;
  EXPECT_EQ(output,
            "2026-11-03 10:00:00\tAbroad\textension\t105\t1\t2.40\t0044123\n"
            "2026-11-03 10:02:00\tBurst\textension\t105\t3\t7.20\t0888222\n"
            "2026-11-03 10:05:00\tAbroad\textension\t106\t1\t2.40\t0049555\n");
  const std::string log = ReadFile(home_ / "logs" / "alerts.log");
  EXPECT_NE(log.find("2026-11-03 10:02:00\tBurst\textension\t105\t3\t7.20\t0888222"), std::string::npos) << log;
}

}  // namespace
