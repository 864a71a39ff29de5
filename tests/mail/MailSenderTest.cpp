// The mail queue and sender against a real database and a real SMTP server
// (aiosmtpd) on 127.0.0.1.
#include "mail/MailSender.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "tests/calls/ReceiverTestSupport.h"
#include "mail/Mail.h"
#include "pbx/SecretBox.h"
#include "runtime/IniFile.h"
#include "runtime/OperatorMessages.h"
#include "tests/db/TempDatabase.h"
#include "tests/mail/MailTestSupport.h"
#include "tests/support/SmtpSink.h"

namespace {

using namespace std::chrono_literals;

// Checks the condition first, so one already true returns at once; otherwise retries every 50 ms
// and returns false once past the limit.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// The same 64-character key seals passwords in the tests and is handed to each sender to unseal
// them.
const std::string kKey(64, 'a');

class MailSenderTest : public ::testing::Test {
 protected:
  // Members are built in declaration order: db_, then port_, then sink_, which keeps its files
  // under the database folder; until a test calls Start nothing answers on port_, which the tests
  // use as a server that is away.
  MailSenderTest() : port_(testsupport::TSmtpSink::FreePort()), sink_(db_.Folder() / "received", port_) {}

  // Writes one Mail key through its own connection, leaving the other settings as they are.
  void SetMail(const std::string& key, const std::string& value) {
    db::TDatabase database = db_.Connect();
    runtime::TIBIniFile store(database);
    store.WriteString("Mail", key, value);
    store.UpdateFile();
  }
  // In one transaction: a sender never sees half of the settings.
  void Configure() {
    db::TDatabase database = db_.Connect();
    runtime::TIBIniFile store(database);
    store.WriteString("Mail", "host", "127.0.0.1");
    store.WriteString("Mail", "port", std::to_string(port_));
    store.WriteString("Mail", "from", "Dialtrove <dialtrove@example.com>");
    store.WriteString("Mail", "to", "ops@example.com, Night Desk <night@example.com>");
    store.WriteString("Mail", "retry_seconds", "1");
    store.UpdateFile();
  }
  // With commit false the transaction is destroyed without a commit, and the test expects that
  // message never to arrive.
  void Enqueue(const mail::TMailMessage& message, bool commit = true) {
    db::TDatabase database = db_.Connect();
    db::TTransaction tr(database, db::kReadCommitted);
    mail::Enqueue(tr, message);
    if (commit) tr.Commit();
  }
  // The condition is spliced into the SQL as given, e.g. "ATTEMPTS > 0".
  long long Queued(const std::string& where = "1 = 1") {
    db::TDatabase database = db_.Connect();
    db::TTransaction tr(database, db::kReadCommitted);
    db::TStatement s(tr, "select count(*) from MAIL_QUEUE where " + where);
    s.Execute();
    s.Fetch();
    return *db::AsInteger(s.Field(0));
  }
  static mail::TMailMessage Message(const std::string& subject) {
    mail::TMailMessage message;
    message.subject = subject;
    message.body = "Тяло на " + subject;
    message.origin = "test";
    return message;
  }

  dbtest::TTempDatabase db_;
  int port_;
  testsupport::TSmtpSink sink_;
  runtime::TOperatorMessages messages_;
  // Built after messages_ and holding it, so it records the operator messages the sender reports
  // there.
  calls::testing::TLiveLogRecorder log_{messages_};
};

// The configured "to" list gives the envelope only the bare addresses, comma-joined, while the
// second mail's own recipient replaces that list.
TEST_F(MailSenderTest, CommittedMailsArriveOnceEachInOrderAndRolledBackOnesNever) {
  Configure();
  sink_.Start();
  mail::TMailMessage first = Message("Първо писмо — тест");
  first.attachments = {{"calls.csv", "text/csv", "a,b\r\n1,2\r\n"}};
  Enqueue(first);
  Enqueue(Message("rolled back"), false);
  mail::TMailMessage second = Message("second");
  second.to = {"only@example.com"};
  Enqueue(second);

  mail::TMailSender sender(db_.Params(), kKey, messages_, 100);
  sender.Start();
  ASSERT_TRUE(WaitUntil([&] { return sink_.Mails().size() >= 2 && Queued() == 0; }, 20s));
  // The sender keeps passing over the empty queue; the later count of exactly two shows none was
  // delivered twice.
  std::this_thread::sleep_for(500ms);  // several more passes: nothing is sent twice
  sender.StopAndJoin();
  const auto mails = sink_.Mails();
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_EQ(mailtest::DecodeWords(mailtest::Header(mails[0], "Subject")), "Първо писмо — тест");
  EXPECT_EQ(mailtest::Header(mails[0], "X-Envelope-To"), "ops@example.com,night@example.com");
  EXPECT_EQ(mailtest::Header(mails[0], "X-Envelope-From"), "dialtrove@example.com");
  EXPECT_EQ(mailtest::Header(mails[0], "From"), "Dialtrove <dialtrove@example.com>");
  EXPECT_FALSE(mailtest::Header(mails[0], "Date").empty());
  EXPECT_FALSE(mailtest::Header(mails[0], "Message-ID").empty());
  const auto parts = mailtest::Parts(mails[0]);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].body, "Тяло на Първо писмо — тест");
  EXPECT_EQ(parts[1].body, "a,b\r\n1,2\r\n");
  EXPECT_EQ(mailtest::Header(mails[1], "Subject"), "second");
  EXPECT_EQ(mailtest::Header(mails[1], "X-Envelope-To"), "only@example.com");
  EXPECT_EQ(sender.Sent(), 2);
}

// No server is started at first, so the sender fails, logs "not sent" and is stopped with all
// three mails still queued; a fresh sender then delivers them in enqueue order.
TEST_F(MailSenderTest, ServerAwayKeepsTheMailsThroughARestartAndSendsThemOnceWhenItIsBack) {
  Configure();
  for (int i = 1; i <= 3; ++i) Enqueue(Message("m" + std::to_string(i)));
  {
    mail::TMailSender sender(db_.Params(), kKey, messages_, 100);
    sender.Start();
    ASSERT_TRUE(WaitUntil([&] { return Queued("ATTEMPTS > 0") > 0; }, 20s));
    sender.StopAndJoin();
  }
  EXPECT_EQ(Queued(), 3);
  const auto lines = log_.Messages();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.front().find("not sent"), std::string::npos) << lines.front();
  // The server failed: one mail counted a try, the others waited with it.
  EXPECT_EQ(Queued("ATTEMPTS > 0"), 1);

  sink_.Start();
  mail::TMailSender sender(db_.Params(), kKey, messages_, 100);
  sender.Start();
  ASSERT_TRUE(WaitUntil([&] { return Queued() == 0; }, 30s)) << ::testing::PrintToString(log_.Messages());
  std::this_thread::sleep_for(500ms);
  sender.StopAndJoin();
  const auto mails = sink_.Mails();
  ASSERT_EQ(mails.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(mailtest::Header(mails[i], "Subject"), "m" + std::to_string(i + 1));
}

// The second server only accepts the user "alerts" with "p@ss wörd"; with the wrong sealed
// password the mail gains one attempt and is not delivered, and after the right one is stored a
// new sender delivers it.
TEST_F(MailSenderTest, LogsInWithTheSealedPasswordAndKeepsTheMailWhenTheLoginIsRefused) {
  testsupport::TSmtpSink authSink(db_.Folder() / "auth", testsupport::TSmtpSink::FreePort(), "alerts:p@ss wörd");
  authSink.Start();
  Configure();
  SetMail("port", std::to_string(authSink.Port()));
  SetMail("user", "alerts");
  SetMail("password", pbx::SealSecret("wrong", kKey));
  Enqueue(Message("needs login"));
  {
    mail::TMailSender sender(db_.Params(), kKey, messages_, 100);
    sender.Start();
    ASSERT_TRUE(WaitUntil([&] { return Queued("ATTEMPTS > 0") == 1; }, 20s)) << ::testing::PrintToString(log_.Messages());
    sender.StopAndJoin();
  }
  EXPECT_TRUE(authSink.Mails().empty());
  SetMail("password", pbx::SealSecret("p@ss wörd", kKey));
  mail::TMailSender sender(db_.Params(), kKey, messages_, 100);
  sender.Start();
  ASSERT_TRUE(WaitUntil([&] { return authSink.Mails().size() == 1 && Queued() == 0; }, 20s)) << ::testing::PrintToString(log_.Messages());
  sender.StopAndJoin();
  EXPECT_EQ(mailtest::Header(authSink.Mails()[0], "Subject"), "needs login");
}

// With no settings at all, the problem is logged once, the mail's ATTEMPTS stays 0, and the same
// running sender delivers it after Configure, without a restart.
TEST_F(MailSenderTest, MailsWaitWithoutCountingTriesUntilAServerIsSet) {
  Enqueue(Message("early"));
  mail::TMailSender sender(db_.Params(), kKey, messages_, 100);
  sender.Start();
  ASSERT_TRUE(WaitUntil([&] { return !log_.Messages().empty(); }, 20s));
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(log_.Messages().size(), 1u) << "the same problem is told once";
  EXPECT_NE(log_.Messages()[0].find("no mail server"), std::string::npos) << log_.Messages()[0];
  EXPECT_EQ(Queued("ATTEMPTS = 0"), 1);
  sink_.Start();
  Configure();
  ASSERT_TRUE(WaitUntil([&] { return sink_.Mails().size() == 1 && Queued() == 0; }, 20s));
  sender.StopAndJoin();
}

TEST_F(MailSenderTest, TestMailIsSentAtOnceAndAFailureIsReturnedNotThrown) {
  Configure();
  db::TDatabase database = db_.Connect();
  // Settings are read in a transaction that ends before either send.
  mail::TMailSettings settings;
  {
    db::TTransaction tr(database, db::kReadCommitted);
    runtime::TDBIniFile store(tr);
    settings = mail::LoadMailSettings(store, kKey);
  }
  // With no server answering, the failure comes back in the result with serverFailed set and an
  // error text.
  const mail::TSendResult away = mail::SendTestMail(settings);
  EXPECT_FALSE(away.sent);
  EXPECT_TRUE(away.serverFailed);
  EXPECT_FALSE(away.error.empty());

  sink_.Start();
  const mail::TSendResult result = mail::SendTestMail(settings);
  EXPECT_TRUE(result.sent) << result.error;
  ASSERT_EQ(sink_.Mails().size(), 1u);
  EXPECT_EQ(mailtest::Header(sink_.Mails()[0], "Subject"), "Dialtrove test mail");
  // A successful test mail leaves MAIL_QUEUE empty.
  EXPECT_EQ(Queued(), 0) << "a test mail does not go through the queue";
}

TEST_F(MailSenderTest, SettingsRoundTripWithThePasswordSealed) {
  db::TDatabase database = db_.Connect();
  db::TTransaction tr(database, db::kReadCommitted);
  runtime::TDBIniFile store(tr);
  mail::TMailSettings settings;
  settings.host = "mail.example.com";
  settings.port = 587;
  settings.security = mail::TSecurity::kStartTls;
  settings.user = "u";
  settings.password = "secret";
  settings.from = "a@example.com";
  settings.to = {"b@example.com", "C D <c@example.com>"};
  mail::SaveMailSettings(store, settings, kKey);
  const std::string stored = store.ReadString("Mail", "password", "");
  // The stored password is sealed and does not contain the plain text.
  EXPECT_TRUE(pbx::IsSealed(stored));
  EXPECT_EQ(stored.find("secret"), std::string::npos);
  const mail::TMailSettings back = mail::LoadMailSettings(store, kKey);
  EXPECT_EQ(back.host, settings.host);
  EXPECT_EQ(back.port, 587);
  EXPECT_EQ(back.security, mail::TSecurity::kStartTls);
  EXPECT_EQ(back.password, "secret");
  EXPECT_EQ(back.to, settings.to);
  // Loading with a different key gives an empty password, and saving with an empty key throws.
  EXPECT_TRUE(mail::LoadMailSettings(store, std::string(64, 'b')).password.empty()) << "another key opens nothing";
  EXPECT_THROW(mail::SaveMailSettings(store, settings, ""), std::runtime_error);
}

}  // namespace
