/*
 * Tests the archive manager TADM against temporary databases: creating an archive moves the calls
 * of an interval, narrowed by optional filters, into a file and an ARCHIVE row, and importing
 * brings a file's calls back, with the reporter and receiver roles deciding what is kept and what
 * may come in. The fixture wires TADM to a fixed clock, scripted operator questions, a live-log
 * sink, a recorder of receiver pauses and, for the automatic run, a fake scheduler and settings.
 * Helpers insert and read calls through plain SQL, so every expectation checks the database itself
 * rather than TADM's own view of it. Hooks set on TADM throw, damage the file or insert a call at
 * chosen steps of a build. The file also checks TCallBatchInsert against the plain insert and the
 * SQL and name builders.
 */
#include <algorithm>
#include <fstream>
#include <map>
#include <tuple>
#include <iterator>
#include <limits>

#include <gtest/gtest.h>

#include "archive/ADM.h"
#include "archive/ArchiveFile.h"
#include "archive/CallBatchInsert.h"
#include "calls/Inserter.h"
#include "common/Clock.h"
#include "runtime/BusySections.h"
#include "runtime/IniFile.h"
#include "runtime/OperatorMessages.h"
#include "runtime/OperatorQuestions.h"
#include "tests/archive/ArchiveTestSupport.h"
#include "tests/db/TempDatabase.h"

namespace archive {
namespace {

using runtime::TQuestionKind;

// Operator sink that keeps only the live-log lines and the progress texts, so tests can look for a
// message such as kNothingToArchiveText or count kAnotherOperationText; every other channel is
// dropped.
class TLiveLog final : public runtime::IOperatorSink {
 public:
  void LiveLogMessage(common::TDateTime, std::string_view message) override { lines.emplace_back(message); }
  void RawData(std::string_view) override {}
  void ProgressText(std::string_view joined) override { progress.emplace_back(joined); }
  void LineStatus(std::string_view) override {}
  void AccessLevelText(std::string_view) override {}
  void ClearLiveLog() override {}
  void ClearRawData() override {}
  std::vector<std::string> lines;
  std::vector<std::string> progress;
};

// Records each PauseReceivers argument in call order; the create test expects {true, false}, a
// pause around the work and a resume after it. IsConnected always answers false.
class TReceivers final : public calls::IReceiverControl {
 public:
  void PauseReceivers(bool pause, const void*) override { calls.push_back(pause); }
  bool IsConnected() const override { return false; }
  std::vector<bool> calls;
};

// Scheduler that only remembers things: one pending event per name with its due time, a later
// Schedule of the same name replacing it, and nothing runs until the test calls Fire, after
// setting the clock to the time it wants.
class TFakeScheduler final : public IArchiveScheduler {
 public:
  void Schedule(std::string_view name, common::TDateTime due, std::function<void()> callback) override {
    events[std::string(name)] = {due, std::move(callback)};
  }
  void Cancel(std::string_view name) override { events.erase(std::string(name)); }
  // Runs the pending event (a copy: the callback may replace it).
  void Fire(const std::string& name) {
    // Copied out of the map first: the callback may Schedule the same name again, which replaces
    // the map entry and would destroy a std::function held by reference while it runs.
    const std::function<void()> callback = events.at(name).second;
    callback();
  }
  // Keyed by event name; whether "auto_archive" is present tells a test if automatic archiving is
  // currently scheduled.
  std::map<std::string, std::pair<common::TDateTime, std::function<void()>>> events;
};

// Days and extensions whose daily totals differ from the calls in CALL.
constexpr const char* kDaysNotMatchingCalls =
    "select count(*) from (select floor(DATETIME) D, EXT_CODE E, count(*) N, sum(DURATION) DU, "
    "sum(PULSES) P, sum(RAW_CHARGE) R, sum(CHARGE) C from CALL group by 1, 2) a "
    "full join (select CALL_DAY D, EXT_CODE E, sum(CALL_COUNT) N, sum(DURATION) DU, sum(PULSES) P, "
    "sum(RAW_CHARGE) R, sum(CHARGE) C from (select * from CALL_DAY_TOTALS union all select * from "
    "CALL_DAY_DELTA) group by 1, 2 having sum(CALL_COUNT) <> 0) b on a.D = b.D and a.E is not distinct from b.E "
    "where a.N is distinct from b.N or a.DU is distinct from b.DU or a.P is distinct from b.P "
    "or abs(coalesce(a.R, 0) - coalesce(b.R, 0)) > 1e-6 or abs(coalesce(a.C, 0) - coalesce(b.C, 0)) > 1e-6 "
    "or (a.R is null) <> (b.R is null)";

// A database call: SampleCall without the empty PIN code (it would refer to no PIN_CODE row).
calls::TCallData DbCall(int i, common::TDateTime day) {
  calls::TCallData call = archivetest::SampleCall(i);
  // Left as an empty string, the PIN code would be inserted as a code with no PIN_CODE row; reset,
  // the call has no PIN code at all.
  if (call.PinCode && call.PinCode->empty()) call.PinCode.reset();
  // Spreads the calls of a day by thousandths: i = 250 gives day + 0.25, so for any i below 1000
  // each call of one day gets its own time and the DATETIME order is fixed.
  call.DateTime = day + (i % 1000) / 1000.0;
  return call;
}

// Stores calls with the plain insert in one transaction, first making sure each extension and PIN
// code exists with the given directory strings, as the archive code expects the referenced rows to
// be there.
void InsertCalls(db::TDatabase& database, const std::vector<calls::TCallData>& calls) {
  db::TTransaction transaction(database, db::kReadCommitted);
  db::TStatement extension(transaction, calls::kForceExtensionSql);
  db::TStatement pin(transaction, calls::kForcePinCodeSql);
  db::TStatement insert(transaction, calls::kInsertCallSql);
  for (const calls::TCallData& call : calls) {
    calls::ForceCode(extension, call.Extension, "Отдел", "Иван");
    calls::ForceCode(pin, call.PinCode, "<New>", "");
    calls::BindCallParams(insert, call);
    insert.Execute();
  }
  // A single commit for the whole list: if any insert throws, the transaction is not committed and
  // none of the calls is kept.
  transaction.Commit();
}

// Reads back the calls of the inclusive interval [from, to], ordered by DATETIME and then
// TEL_NUMBER, the same order the create test sorts the archived calls into before comparing.
std::vector<calls::TCallData> CallsIn(db::TDatabase& database, common::TDateTime from, common::TDateTime to) {
  std::vector<calls::TCallData> result;
  db::TTransaction transaction(database, db::kReadCommitted);
  db::TStatement select(transaction,
                        "select DATETIME, DURATION, TEL_NUMBER, RAW_CHARGE, VAT, EXT_CODE, PIN_CODE, PULSES, "
                        "CIRCUIT, TRUNK, CALL_TYPE from CALL where DATETIME between :A and :B order by DATETIME, "
                        "TEL_NUMBER");
  select.Set("A", from).Set("B", to).Execute();
  const calls::TCallRowReader callRow(select);
  while (select.Fetch()) {
    calls::TCallData call;
    callRow.Read(select, call);
    // Cleared so that calls compared with == differ only in the columns this select reads.
    call.RawString.clear();
    result.push_back(call);
  }
  transaction.Commit();
  return result;
}

// Expects a query giving one row with one non-null integer in its first column, as count(*) does.
std::int64_t Count(db::TDatabase& database, const std::string& sql) {
  db::TTransaction transaction(database, db::kReadCommitted);
  db::TStatement select(transaction, sql);
  select.Execute();
  select.Fetch();
  const std::int64_t n = *db::AsInteger(select.Field(0));
  transaction.Commit();
  return n;
}

// Returns the whole file as raw bytes; a file that cannot be opened yields an empty string.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Three consecutive day numbers; the fraction is the time of day, so kDay2 + 0.999 is the end of
// the second day and kDay2 + 0.5 its noon.
constexpr common::TDateTime kDay1 = 46000, kDay2 = 46001, kDay3 = 46002;

// Fixture with a fixed clock at kDay3 + 10.5, later than every call Fill stores, installed by
// scopedClock_ for the test's lifetime so TADM's times (such as the import time) equal
// clock_.Now().
class ADMTest : public ::testing::Test {
 protected:
  // Members are built in declaration order: temp_ before database_ so Connect has a database to
  // attach to, and clock_ before scopedClock_ which installs it.
  ADMTest() : database_(temp_.Connect()), clock_(kDay3 + 10.5), scopedClock_(clock_) {
    // Every operator message now also reaches live_; the destructor removes the sink again before
    // the members are torn down.
    messages_.AddSink(&live_);
    // Both folders must exist before TADM writes archives and its archives.log into them.
    std::filesystem::create_directories(folder_.Path() / "archives");
    std::filesystem::create_directories(folder_.Path() / "logs");
  }
  ~ADMTest() override { messages_.RemoveSink(&live_); }

  // Builds TADM on the fixture's collaborators; only the automatic-archive test passes settings
  // and a scheduler, the rest leave them null. isReporter reads reporter_ each time it is called,
  // postToMain runs the work at once on the calling thread so results are in place when a call
  // returns, and listChanged records every checksum TADM reports.
  std::unique_ptr<TADM> MakeADM(runtime::TDBIniFile* settings = nullptr, IArchiveScheduler* scheduler = nullptr) {
    return std::make_unique<TADM>(TADMLinks{
        .database = database_,
        .messages = messages_,
        .questions = questions_,
        .isReporter = [this] { return reporter_; },
        .receivers = &receivers_,
        .scheduler = scheduler,
        .settings = settings,
        .archivesFolder = folder_ / "archives",
        .logsFolder = folder_ / "logs",
        .postToMain = [](std::function<void()> work) { work(); },
        .processEvents = {},
        .listChanged = [this](const std::string& checksum) { listed_.push_back(checksum); }});
  }

  // 300 calls, 100 on each day: i / 100 picks the day and i % 1000 / 1000 the time, so i = 250
  // lands on kDay3 + 0.25.
  void Fill() {
    std::vector<calls::TCallData> calls;
    for (int i = 0; i < 300; ++i) calls.push_back(DbCall(i, kDay1 + i / 100));
    InsertCalls(database_, calls);
  }

  // The texts of the scripted questions of one kind, in the order they were asked.
  std::vector<std::string> AskedTexts(TQuestionKind kind) const {
    std::vector<std::string> texts;
    for (const auto& asked : questions_.Asked()) {
      if (asked.kind == kind) texts.push_back(asked.text);
    }
    return texts;
  }

  // The log TADM writes into the logs folder; empty when it does not exist yet.
  std::string ArchivesLog() const { return ReadText(folder_ / "logs/archives.log"); }

  dbtest::TTempDatabase temp_;
  archivetest::TScratchFolder folder_;
  db::TDatabase database_;
  // Fixed time the code under test reads; Set moves it.
  common::TFixedClock clock_;
  common::TScopedClock scopedClock_;
  runtime::TOperatorMessages messages_;
  TLiveLog live_;
  runtime::TScriptedQuestions questions_;
  TReceivers receivers_;
  // Role flag behind isReporter; tests set it before building TADM.
  bool reporter_ = false;
  // Each checksum passed to listChanged, in order.
  std::vector<std::string> listed_;
};

// Creates an archive of the second day through the operator's questions, checks the file, the row
// and the daily totals, then imports it back in the receiver role.
TEST_F(ADMTest, CreateMovesTheIntervalsCallsIntoTheFileAndImportBringsThemBack) {
  Fill();
  const std::vector<calls::TCallData> before = CallsIn(database_, kDay2, kDay2 + 0.999);
  ASSERT_EQ(before.size(), 100u);
  auto adm = MakeADM();
  const std::string file = folder_ / "archives/day2.dtz";
  // Answers are queued in the order they are asked: the file name first, then the confirmation.
  questions_.Push(std::optional<std::string>(file));
  questions_.Push(true);
  // The bounds are passed end first, yet the row below holds fromDate kDay2 and toDate kDay2 +
  // 0.999, so TADM puts them in order.
  ASSERT_TRUE(adm->CreateArchive("Day two", false, kDay2 + 0.999, kDay2));

  EXPECT_TRUE(adm->LastResult().ok) << adm->LastResult().message;
  EXPECT_EQ(adm->LastResult().calls, 100);
  // The interval is empty now while the other two days keep their 200 calls.
  EXPECT_EQ(CallsIn(database_, kDay2, kDay2 + 0.999).size(), 0u);
  EXPECT_EQ(CallsIn(database_, kDay1, kDay3 + 1).size(), 200u);
  EXPECT_EQ(receivers_.calls, (std::vector<bool>{true, false}));
  EXPECT_EQ(AskedTexts(TQuestionKind::kInformation), std::vector<std::string>{std::string(kCreatedText)});
  // The busy section taken for the work has been released.
  EXPECT_EQ(runtime::BusyDepth(), 0);

  // The file holds exactly the calls that left, and its row describes it.
  std::vector<calls::TCallData> archived;
  // CheckArchive reads the whole file, hands each call to the callback and returns the totals,
  // header and identity.
  const TArchiveSummary summary = CheckArchive(file, [&](const calls::TCallData& c) { archived.push_back(c); });
  // The file's order is not part of the contract; sorting by DateTime and Phone matches the order
  // CallsIn returns.
  std::sort(archived.begin(), archived.end(), [](const auto& a, const auto& b) {
    return std::tie(a.DateTime, a.Phone) < std::tie(b.DateTime, b.Phone);
  });
  EXPECT_EQ(archived, before);
  const std::vector<TArchiveRow> rows = adm->Rows();
  ASSERT_EQ(rows.size(), 1u);
  // The row's checksum is the file's identity, the same value LastResult reports and listChanged
  // received last.
  EXPECT_EQ(rows[0].checksum, summary.identity);
  EXPECT_EQ(rows[0].checksum, adm->LastResult().checksum);
  EXPECT_EQ(rows[0].callCount, 100);
  EXPECT_EQ(rows[0].comment, "Day two");
  EXPECT_FALSE(rows[0].imported);
  EXPECT_EQ(rows[0].fromDate, kDay2);
  EXPECT_EQ(rows[0].toDate, kDay2 + 0.999);
  EXPECT_EQ(rows[0].duration, summary.totals.duration);
  // The row's raw charge passed through ToFixed4 so it compares with the totals read from the
  // file.
  EXPECT_EQ(ToFixed4(*rows[0].rawCharge), summary.totals.rawCharge);
  EXPECT_EQ(listed_.back(), summary.identity);
  EXPECT_NE(ArchivesLog().find("done"), std::string::npos);
  // kDaysNotMatchingCalls counts days and extensions where CALL and the daily totals plus deltas
  // disagree; zero means the delete kept them in step.
  EXPECT_EQ(Count(database_, kDaysNotMatchingCalls), 0);  // the delete took its calls off the daily totals

  // Receiver role: the selected row's file comes back, and the row is marked.
  EXPECT_EQ(adm->WaitForSweeps(), 1);  // the archive's sweep has compacted the daily totals
  // After the sweep no delta rows are left; the import below then starts from compacted totals.
  ASSERT_EQ(Count(database_, "select count(*) from CALL_DAY_DELTA"), 0);
  questions_.Push(true);
  // The second argument is the checksum of the row selected by the operator; in the receiver role
  // the file must match it.
  ASSERT_TRUE(adm->ImportFile(file, summary.identity));
  EXPECT_TRUE(adm->LastResult().ok) << adm->LastResult().message;
  EXPECT_EQ(CallsIn(database_, kDay2, kDay2 + 0.999), before);
  const std::vector<TArchiveRow> after = adm->Rows();
  ASSERT_TRUE(after[0].imported);
  // The import time is the clock's, so the row is marked at kDay3 + 10.5.
  EXPECT_EQ(*after[0].imported, clock_.Now());

  // The import adds its calls to the report's daily totals in one go; after
  // both, they are compacted off the operator's path and still match CALL.
  EXPECT_EQ(Count(database_, kDaysNotMatchingCalls), 0);
  // The import's own sweep makes the second one.
  EXPECT_EQ(adm->WaitForSweeps(), 2);
  EXPECT_EQ(Count(database_, "select count(*) from CALL_DAY_DELTA"), 0);
  EXPECT_GT(Count(database_, "select count(*) from CALL_DAY_TOTALS"), 0);
  EXPECT_EQ(Count(database_, kDaysNotMatchingCalls), 0);
}

// Archives only calls matching the filters, checks the rows left behind, the stored filter states
// and the header, then a filter reading a temporary table.
TEST_F(ADMTest, FiltersChooseTheCallsAndTravelWithTheArchive) {
  Fill();
  const std::int64_t selected =
      Count(database_, "select count(*) from CALL where EXT_CODE = '101' and PULSES >= 3");
  ASSERT_GT(selected, 0);
  TArchiveFilters filters;
  // Each filter holds a state string, kept in the row and the header, and a SQL condition that
  // selects the calls.
  filters[kFilterExtensions] = {"True,0,True,False,101", "EXT_CODE = '101'"};
  filters[kFilterPulses] = {"-1,0,3,0,False,0,0,0,False", "PULSES >= 3"};
  auto adm = MakeADM();
  // Silent creation asks nothing, so no answers are queued; the file goes to DefaultArchiveName of
  // the archives folder and the comment.
  ASSERT_TRUE(adm->CreateArchive("filtered", true, kDay1, kDay3 + 1, filters));
  ASSERT_TRUE(adm->LastResult().ok) << adm->LastResult().message;
  EXPECT_EQ(adm->LastResult().calls, selected);
  EXPECT_EQ(Count(database_, "select count(*) from CALL where EXT_CODE = '101' and PULSES >= 3"), 0);
  EXPECT_EQ(Count(database_, "select count(*) from CALL"), 300 - selected);
  const TArchiveRow row = adm->Rows().at(0);
  EXPECT_EQ(row.filters[kFilterExtensions], "True,0,True,False,101");
  EXPECT_EQ(row.filters[kFilterPulses], "-1,0,3,0,False,0,0,0,False");
  // A filter that was not set is absent from the row.
  EXPECT_EQ(row.filters[kFilterCharge], std::nullopt);
  const TArchiveSummary summary = CheckArchive(DefaultArchiveName(folder_ / "archives", "filtered"));

  // A long list goes through the connection's own temporary table.
  {
    db::TTransaction transaction(database_, db::kReadCommitted);
    // The row is committed on database_, the connection TADM also uses, because the condition
    // reads this connection's temporary table.
    db::ExecuteImmediate(transaction, "insert into TEMP_CALL_TYPE (DATA) values ('O')");
    transaction.Commit();
  }
  const std::int64_t outgoing = Count(database_, "select count(*) from CALL where CALL_TYPE = 'O'");
  ASSERT_GT(outgoing, 0);
  TArchiveFilters byTable;
  byTable[kFilterCallType] = {"O", "CALL_TYPE in (select DATA from TEMP_CALL_TYPE)"};
  ASSERT_TRUE(adm->CreateArchive("by table", true, kDay1, kDay3 + 1, byTable));
  ASSERT_TRUE(adm->LastResult().ok) << adm->LastResult().message;
  EXPECT_EQ(adm->LastResult().calls, outgoing);
  EXPECT_EQ(Count(database_, "select count(*) from CALL where CALL_TYPE = 'O'"), 0);
  // Days from which only some calls left still match their totals.
  EXPECT_EQ(Count(database_, kDaysNotMatchingCalls), 0);  // parts of days left, their totals follow
  EXPECT_EQ(summary.header.filterConditions[kFilterExtensions], "EXT_CODE = '101'");
  EXPECT_EQ(summary.header.filterStates[kFilterPulses], "-1,0,3,0,False,0,0,0,False");
  // Only extension 101 is referenced by the archived calls, so the directory holds one entry.
  ASSERT_EQ(summary.extensions, 1);
  TArchiveReader reader(DefaultArchiveName(folder_ / "archives", "filtered"));
  std::vector<TDirectoryEntry> extensions;
  // The directory's text encoding follows from the header's version.
  reader.ForEachDirectoryEntry(kExtensionEntry, EncodingOfVersion(summary.header.version), 1,
                               [&](const TDirectoryEntry& entry) { extensions.push_back(entry); });
  EXPECT_EQ(extensions, (std::vector<TDirectoryEntry>{{"101", "Иван", "Отдел"}}));
}

// An interval with no calls fails the build; a file already at the chosen path must come back
// unchanged and no row be added.
TEST_F(ADMTest, NothingToArchiveLeavesNoFileNoRowAndRestoresTheOldFile) {
  Fill();
  auto adm = MakeADM();
  const std::string file = folder_ / "archives/empty.dtz";
  // The old content is moved aside while the new file is built and restored when nothing was
  // written, leaving no .old behind.
  std::ofstream(file) << "older archive";
  questions_.Push(std::optional<std::string>(file));
  questions_.Push(true);
  ASSERT_TRUE(adm->CreateArchive("nothing", false, kDay3 + 5, kDay3 + 6));
  EXPECT_FALSE(adm->LastResult().ok);
  EXPECT_EQ(ReadText(file), "older archive");
  EXPECT_FALSE(std::filesystem::exists(file + ".old"));
  EXPECT_TRUE(adm->Rows().empty());
  // Two errors in order: the reason, then that the archive was not created.
  EXPECT_EQ(AskedTexts(TQuestionKind::kError),
            (std::vector<std::string>{std::string(kNothingToArchiveText), std::string(kNotCreatedText)}));
  EXPECT_NE(ArchivesLog().find("Nothing to archive."), std::string::npos);
  EXPECT_EQ(runtime::BusyDepth(), 0);
}

// An existing file becomes .old and an existing .old becomes .old.old, so neither earlier file is
// overwritten.
TEST_F(ADMTest, AnExistingFileIsKeptAsOld) {
  Fill();
  auto adm = MakeADM();
  const std::string file = folder_ / "archives/a.dtz";
  std::ofstream(file) << "first";
  std::ofstream(file + ".old") << "second";
  questions_.Push(std::optional<std::string>(file));
  questions_.Push(true);
  ASSERT_TRUE(adm->CreateArchive("a", false, kDay1, kDay1 + 0.5));
  EXPECT_TRUE(adm->LastResult().ok);
  EXPECT_EQ(ReadText(file + ".old"), "first");
  EXPECT_EQ(ReadText(file + ".old.old"), "second");
  EXPECT_NO_THROW(CheckArchive(file));
}

// The hook runs after the file is complete and the delete is done in the open transaction;
// throwing there rolls the delete back.
TEST_F(ADMTest, AFailureAfterTheFileIsWrittenLeavesEveryCall) {
  Fill();
  auto adm = MakeADM();
  const std::string file = folder_ / "archives/fail.dtz";
  bool hookRan = false;
  adm->SetBeforeCommitHook([&] {
    hookRan = true;
    // The file is complete at this point and the calls are deleted in the transaction.
    EXPECT_NO_THROW(CheckArchive(file));
    // Its message becomes the first error shown to the operator.
    throw std::runtime_error("power cut");
  });
  questions_.Push(std::optional<std::string>(file));
  questions_.Push(true);
  ASSERT_TRUE(adm->CreateArchive("fail", false, kDay1, kDay3 + 1));
  EXPECT_TRUE(hookRan);
  EXPECT_FALSE(adm->LastResult().ok);
  // The rollback leaves all 300 calls, no row and no file.
  EXPECT_EQ(Count(database_, "select count(*) from CALL"), 300);
  EXPECT_TRUE(adm->Rows().empty());
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(AskedTexts(TQuestionKind::kError),
            (std::vector<std::string>{"power cut", std::string(kNotCreatedText)}));
}

// The delete runs while the file is read back: a file that does not read
// back whole fails the build after the delete, and still no call is lost.
TEST_F(ADMTest, AFileThatDoesNotReadBackWholeLeavesEveryCall) {
  // Halving the file once written makes the read-back fail after the delete step has run; the test
  // checks that step was reached and that every call is still there.
  Fill();
  auto adm = MakeADM();
  const std::string file = folder_ / "archives/damaged.dtz";
  adm->SetFileWrittenHook([](const std::string& path) {
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
  });
  bool deleted = false;
  // Set once the "Verifying..." step is reported, which by the comment above is where the delete
  // runs.
  adm->SetStepHook([&](std::string_view step) { deleted = deleted || step == "Verifying..."; });
  questions_.Push(std::optional<std::string>(file));
  questions_.Push(true);
  ASSERT_TRUE(adm->CreateArchive("damaged", false, kDay1, kDay3 + 1));
  EXPECT_TRUE(deleted);
  EXPECT_FALSE(adm->LastResult().ok);
  EXPECT_EQ(Count(database_, "select count(*) from CALL"), 300);
  EXPECT_TRUE(adm->Rows().empty());
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(AskedTexts(TQuestionKind::kError),
            (std::vector<std::string>{std::string(kNotAnArchiveText), std::string(kNotCreatedText)}));
}

// A call stored by another connection during the build belongs to the interval but is neither
// archived nor deleted.
TEST_F(ADMTest, ACallArrivingInTheIntervalDuringTheBuildStaysInTheDatabase) {
  Fill();
  auto adm = MakeADM();
  // Another connection stores a call of the interval while the archive is
  // being written: it is neither in the file nor deleted.
  db::TDatabase inserter = temp_.Connect();
  bool arrived = false;
  calls::TCallData late = DbCall(7, kDay1);
  late.DateTime = kDay1 + 0.5;
  late.Phone = "late";
  adm->SetStepHook([&](std::string_view step) {
    // Inserts once, at the first "Writing..." step.
    if (step != "Writing..." || arrived) return;
    arrived = true;
    InsertCalls(inserter, {late});
  });
  ASSERT_TRUE(adm->CreateArchive("meanwhile", true, kDay1, kDay1 + 0.999));
  ASSERT_TRUE(arrived);
  ASSERT_TRUE(adm->LastResult().ok) << adm->LastResult().message;
  EXPECT_EQ(adm->LastResult().calls, 100);
  EXPECT_EQ(adm->Rows().at(0).callCount, 100);
  EXPECT_EQ(CallsIn(database_, kDay1, kDay1 + 0.999), std::vector<calls::TCallData>{late});
  // 200 calls of the other days plus the late one.
  EXPECT_EQ(Count(database_, "select count(*) from CALL"), 201);
  std::int64_t inFile = 0;
  CheckArchive(DefaultArchiveName(folder_ / "archives", "meanwhile"), [&](const calls::TCallData& call) {
    ++inFile;
    EXPECT_NE(call.Phone, late.Phone);
  });
  EXPECT_EQ(inFile, 100);
}

// Old record versions a fresh reader of the interval removes as it reads
// (it is what the first report after an archive would wait for).
std::int64_t CollectedByAReader(const db::TConnectParams& params, common::TDateTime from, common::TDateTime to) {
  db::TDatabase reader(params);
  db::TTransaction transaction(reader, db::kReadCommitted);
  db::TStatement count(transaction, "select count(*) from CALL where DATETIME between :A and :B");
  count.Set("A", from).Set("B", to).Execute();
  count.Fetch();
  // Closed before the commit so the transaction can end.
  count.Close();
  transaction.Commit();
  // Firebird's MON$ tables give a snapshot that stays fixed within a transaction, so a new one is
  // started to see the count's effect.
  transaction.Start();
  db::TStatement stats(transaction,
                       "select r.MON$RECORD_EXPUNGES + r.MON$RECORD_PURGES from MON$ATTACHMENTS a "
                       "join MON$RECORD_STATS r on r.MON$STAT_ID = a.MON$STAT_ID "
                       "where a.MON$ATTACHMENT_ID = CURRENT_CONNECTION");
  stats.Execute();
  stats.Fetch();
  const std::int64_t collected = db::AsInteger(stats.Field(0)).value_or(-1);
  stats.Close();
  transaction.Commit();
  return collected;
}

// Compares a plain mass delete, which leaves the next reader 100 versions to collect, with an
// archive whose sweep leaves it none.
TEST_F(ADMTest, TheArchivedCallsAreSweptSoTheNextReaderFindsNothingToCollect) {
  Fill();
  {
    // Without a sweep, the reader after a mass delete does the collecting.
    db::TTransaction transaction(database_, db::kReadCommitted);
    // Deletes the third day directly, bypassing TADM, so there is no sweep.
    db::ExecuteImmediate(transaction, "delete from CALL where DATETIME between 46002 and 46003");
    transaction.Commit();
    EXPECT_EQ(CollectedByAReader(temp_.Params(), kDay3, kDay3 + 1), 100);
  }
  auto adm = MakeADM();
  ASSERT_TRUE(adm->CreateArchive("swept", true, kDay1, kDay2 + 0.999));
  ASSERT_TRUE(adm->LastResult().ok) << adm->LastResult().message;
  // One sweep for the one archive of the first two days.
  EXPECT_EQ(adm->WaitForSweeps(), 1);
  EXPECT_EQ(CollectedByAReader(temp_.Params(), kDay1, kDay2 + 0.999), 0);
  // Day three was deleted above and days one and two archived, so CALL is empty.
  EXPECT_EQ(Count(database_, "select count(*) from CALL"), 0);
}

// Silent creation over an empty database asks no question; the reason reaches only the live log.
TEST_F(ADMTest, SilentCreationReportsToTheLiveLogOnly) {
  auto adm = MakeADM();
  ASSERT_TRUE(adm->CreateArchive("quiet", true, kDay1, kDay2));
  EXPECT_TRUE(questions_.Asked().empty());
  EXPECT_NE(std::find(live_.lines.begin(), live_.lines.end(), std::string(kNothingToArchiveText)),
            live_.lines.end());
}

// While a TBusySection is alive both operations refuse at once and return false.
TEST_F(ADMTest, ABusySectionRefusesAnotherOperation) {
  auto adm = MakeADM();
  {
    runtime::TBusySection busy;
    EXPECT_FALSE(adm->CreateArchive("x", true, kDay1, kDay2));
    EXPECT_FALSE(adm->ImportFile(folder_ / "x.dtz", std::nullopt));
  }
  // Each refusal writes kAnotherOperationText to the live log, so two lines.
  EXPECT_EQ(std::count(live_.lines.begin(), live_.lines.end(), std::string(kAnotherOperationText)), 2);
  EXPECT_NE(ArchivesLog().find("Archive creation canceled. Another operation in progress."), std::string::npos);
  EXPECT_NE(ArchivesLog().find("Import canceled. Another operation in progress."), std::string::npos);
}

// In the reporter role an archive keeps its calls and marks its row imported at creation; a
// receiver-made row cannot be imported, and a foreign archive is imported once.
TEST_F(ADMTest, ReporterRoleKeepsTheCallsAndImportsOnlyForeignArchivesOnce) {
  Fill();
  reporter_ = true;
  auto adm = MakeADM();
  const std::string own = folder_ / "archives/own.dtz";
  questions_.Push(std::optional<std::string>(own));
  questions_.Push(true);
  ASSERT_TRUE(adm->CreateArchive("own", false, kDay1, kDay1 + 0.999));
  EXPECT_TRUE(adm->LastResult().ok);
  // Nothing deleted: all 300 calls remain.
  EXPECT_EQ(Count(database_, "select count(*) from CALL"), 300);
  std::vector<TArchiveRow> rows = adm->Rows();
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_TRUE(rows[0].imported);
  EXPECT_EQ(*rows[0].imported, rows[0].created);

  // Made by a receiver: a row without import time in this database.
  {
    db::TTransaction t(database_, db::kReadCommitted);
    // Without an import time the row looks like one made by a receiver, which the reporter refuses
    // to import.
    db::ExecuteImmediate(t, "update ARCHIVE set IMPORTED = null");
    t.Commit();
  }
  ASSERT_TRUE(adm->ImportFile(own, std::nullopt));
  EXPECT_FALSE(adm->LastResult().ok);
  EXPECT_EQ(AskedTexts(TQuestionKind::kError).back(), kCreatedByReceiverText);

  // A foreign archive imports once.
  dbtest::TTempDatabase otherDb;
  db::TDatabase other = otherDb.Connect();
  std::vector<calls::TCallData> foreign;
  for (int i = 0; i < 50; ++i) foreign.push_back(DbCall(i, kDay3 + 3));
  InsertCalls(other, foreign);
  const std::string foreignFile = folder_ / "archives/foreign.dtz";
  {
    runtime::TScriptedQuestions otherQuestions({std::optional<std::string>(foreignFile), true});
    // A second TADM on another database with its own questions, no receiver control, scheduler or
    // settings, and an empty isReporter.
    TADM receiver(TADMLinks{.database = other, .messages = messages_, .questions = otherQuestions,
                            .isReporter = {}, .logsFolder = folder_ / "logs",
                            .postToMain = [](std::function<void()> work) { work(); }, .processEvents = {}, .listChanged = {}});
    ASSERT_TRUE(receiver.CreateArchive("foreign", false, kDay3 + 3, kDay3 + 4));
    ASSERT_TRUE(receiver.LastResult().ok) << receiver.LastResult().message;
  }
  questions_.Push(true);
  ASSERT_TRUE(adm->ImportFile(foreignFile, std::nullopt));
  EXPECT_TRUE(adm->LastResult().ok) << adm->LastResult().message;
  EXPECT_EQ(CallsIn(database_, kDay3 + 3, kDay3 + 4).size(), 50u);
  rows = adm->Rows();
  ASSERT_EQ(rows.size(), 2u);
  // The foreign row comes first in Rows().
  EXPECT_EQ(rows[0].comment, "foreign");
  EXPECT_EQ(rows[0].callCount, 50);
  ASSERT_TRUE(rows[0].imported);

  // The same file again is refused and no call is doubled.
  ASSERT_TRUE(adm->ImportFile(foreignFile, std::nullopt));
  EXPECT_FALSE(adm->LastResult().ok);
  EXPECT_EQ(AskedTexts(TQuestionKind::kError).back(), kAlreadyImportedText);
  EXPECT_EQ(CallsIn(database_, kDay3 + 3, kDay3 + 4).size(), 50u);
  EXPECT_NE(ArchivesLog().find(std::string(kRejectedText)), std::string::npos);
}

// In the receiver role a file imports only when it matches the selected row, after a yes, and only
// once.
TEST_F(ADMTest, ReceiverRoleImportsOnlyTheSelectedRowsFile) {
  Fill();
  auto adm = MakeADM();
  const std::string file = folder_ / "archives/r.dtz";
  questions_.Push(std::optional<std::string>(file));
  questions_.Push(true);
  ASSERT_TRUE(adm->CreateArchive("r", false, kDay1, kDay1 + 0.999));
  const std::string identity = adm->LastResult().checksum;

  listed_.clear();
  // No row selected: refused, and the row matching the file is reported through listChanged for
  // the user to select.
  ASSERT_TRUE(adm->ImportFile(file, std::nullopt));  // not selected
  EXPECT_EQ(AskedTexts(TQuestionKind::kError).back(), std::string(kAnotherArchiveText) + std::string(kSelectItText));
  EXPECT_EQ(listed_, std::vector<std::string>{identity});  // selected for the user

  std::ofstream(folder_ / "archives/plain.dtz") << "plain text";
  ASSERT_TRUE(adm->ImportFile(folder_ / "archives/plain.dtz", identity));
  EXPECT_EQ(AskedTexts(TQuestionKind::kError).back(), kNotAnArchiveText);

  dbtest::TTempDatabase otherDb;
  db::TDatabase other = otherDb.Connect();
  // A single-call archive from another database, which no row here knows.
  InsertCalls(other, {DbCall(1, kDay1)});
  const std::string foreignFile = folder_ / "archives/f.dtz";
  {
    runtime::TScriptedQuestions q({std::optional<std::string>(foreignFile), true});
    TADM maker(TADMLinks{.database = other, .messages = messages_, .questions = q, .isReporter = {},
                         .logsFolder = folder_ / "logs", .postToMain = [](std::function<void()> w) { w(); }, .processEvents = {}, .listChanged = {}});
    ASSERT_TRUE(maker.CreateArchive("f", false, kDay1, kDay2));
  }
  ASSERT_TRUE(adm->ImportFile(foreignFile, identity));
  EXPECT_EQ(AskedTexts(TQuestionKind::kError).back(),
            std::string(kUnknownArchiveText) + std::string(kDeleteThisFileText));
  // Still the 200 calls left after day one was archived.
  EXPECT_EQ(Count(database_, "select count(*) from CALL"), 200);

  // "No" to the question imports nothing either.
  questions_.Push(false);
  ASSERT_TRUE(adm->ImportFile(file, identity));
  EXPECT_FALSE(adm->LastResult().ok);
  EXPECT_EQ(Count(database_, "select count(*) from CALL"), 200);

  questions_.Push(true);
  // Yes brings the 100 calls back: 300 in all.
  ASSERT_TRUE(adm->ImportFile(file, identity));
  EXPECT_TRUE(adm->LastResult().ok);
  EXPECT_EQ(Count(database_, "select count(*) from CALL"), 300);
  // Selected again after its import: refused, nothing doubled.
  ASSERT_TRUE(adm->ImportFile(file, identity));
  EXPECT_FALSE(adm->LastResult().ok);
  EXPECT_EQ(Count(database_, "select count(*) from CALL"), 300);
  // With no selection the error only needs to begin with these texts; rfind at position 0 tests
  // the prefix.
  ASSERT_TRUE(adm->ImportFile(file, std::nullopt));
  EXPECT_EQ(AskedTexts(TQuestionKind::kError).back().rfind(std::string(kAnotherArchiveText) +
                                                               std::string(kAlreadyImportedOnText), 0),
            0u);
  EXPECT_TRUE(adm->DeleteImportedRow(identity));
  EXPECT_TRUE(adm->Rows().empty());
}

TEST_F(ADMTest, DamagedAndIndependentArchivesInTheReporterRole) {
  reporter_ = true;
  auto adm = MakeADM();
  // The files are made by an outside script; without python3 or zip the test is skipped.
  if (!archivetest::MakeIndependentArchives(folder_.Path())) GTEST_SKIP() << "python3 or zip missing";
  for (const char* damaged : {"truncated.dtz", "nopin.dtz", "unknown.dtz"}) {
    // An answer is queued for each import.
    questions_.Push(true);
    ASSERT_TRUE(adm->ImportFile(folder_ / damaged, std::nullopt));
    EXPECT_FALSE(adm->LastResult().ok) << damaged;
    EXPECT_EQ(Count(database_, "select count(*) from CALL"), 0) << damaged;
    EXPECT_EQ(Count(database_, "select count(*) from EXTENSION"), 0) << damaged;
    EXPECT_TRUE(adm->Rows().empty());
  }
  const std::vector<std::string> errors = AskedTexts(TQuestionKind::kError);
  // One error per damaged file, in the order the loop tried them.
  EXPECT_EQ(errors, (std::vector<std::string>{std::string(kInappropriateSizeText),
                                              std::string(kDecompressFailedText),
                                              std::string(kUnknownVersionText)}));

  questions_.Push(true);
  ASSERT_TRUE(adm->ImportFile(folder_ / "independent.dtz", std::nullopt));
  ASSERT_TRUE(adm->LastResult().ok) << adm->LastResult().message;
  // A window wide enough to hold every imported call.
  const std::vector<calls::TCallData> imported = CallsIn(database_, 0, 99999);
  ASSERT_EQ(imported.size(), 3u);
  EXPECT_EQ(imported[0].Phone, "0888123456");
  EXPECT_EQ(imported[0].PinCode, std::nullopt);
  EXPECT_EQ(imported[1].Duration, std::nullopt);
  EXPECT_EQ(imported[2].Phone, "");
  EXPECT_EQ(imported[2].PinCode, "7777");
  EXPECT_EQ(Count(database_, "select count(*) from EXTENSION where CODE = '101' and NAME = 'Иван Петров' "
                             "and GROUP_NAME = 'Продажи'"),
            1);
  EXPECT_EQ(Count(database_, "select count(*) from EXTENSION where CODE = '102'"), 1);
  const std::vector<TArchiveRow> rows = adm->Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].comment, "Проба independent");
  // The filter state from the independent file's header is kept in the row.
  EXPECT_EQ(rows[0].filters[kFilterExtensions], "True,0,True,True,101,102");
}

// A phone and a comment that cp1251 cannot hold; the file's header version becomes "003" and both
// come back intact.
TEST_F(ADMTest, ANameOutsideCp1251GoesUtf8AndComesBackIntact) {
  std::vector<calls::TCallData> calls = {DbCall(2, kDay1), DbCall(3, kDay1)};
  calls[1].Phone = "Ωμέγα";
  InsertCalls(database_, calls);
  auto adm = MakeADM();
  const std::string file = folder_ / "archives/greek.dtz";
  questions_.Push(std::optional<std::string>(file));
  questions_.Push(true);
  ASSERT_TRUE(adm->CreateArchive("Ελληνικά", false, kDay1, kDay2));
  ASSERT_TRUE(adm->LastResult().ok) << adm->LastResult().message;
  EXPECT_EQ(CheckArchive(file).header.version, "003");
  questions_.Push(true);
  ASSERT_TRUE(adm->ImportFile(file, adm->LastResult().checksum));
  ASSERT_TRUE(adm->LastResult().ok);
  std::vector<calls::TCallData> back = CallsIn(database_, kDay1, kDay2);
  ASSERT_EQ(back.size(), 2u);
  // DbCall(3) is stored at kDay1 + 0.003, after DbCall(2) at kDay1 + 0.002, so the Greek phone is
  // second.
  EXPECT_EQ(back[1].Phone, "Ωμέγα");
  EXPECT_EQ(adm->Rows()[0].comment, "Ελληνικά");
}

// The entries of an archive of the calls, with the directory strings of their
// codes and the given header.
archivetest::TEntries ArchiveEntries(const std::vector<calls::TCallData>& calls, const TArchiveHeader& header) {
  TDirectoryList extensions, pinCodes;
  for (const calls::TCallData& call : calls) {
    if (call.Extension) extensions.insert(JoinDirectoryString({*call.Extension, "Иван", "Отдел"}));
    if (call.PinCode) pinCodes.insert(JoinDirectoryString({*call.PinCode, "", "<New>"}));
  }
  return {{"CALL001", archivetest::CallRecords(calls)},
          {"EXTENSION", EncodeDirectory(extensions, TTextEncoding::kCp1251)},
          {"PIN_CODE", EncodeDirectory(pinCodes, TTextEncoding::kCp1251)},
          {"config", EncodeHeader(header)}};
}

// The SHA256 of the first ARCHIVE row, or nullopt when there is no row or the column is null.
std::optional<std::string> RowSha256(db::TDatabase& database) {
  db::TTransaction transaction(database, db::kReadCommitted);
  db::TStatement select(transaction, "select SHA256 from ARCHIVE");
  select.Execute();
  std::optional<std::string> sha256;
  if (select.Fetch() && !db::IsNull(select.Field(0))) sha256 = db::AsString(select.Field(0));
  transaction.Commit();
  return sha256;
}

// Files whose header disagrees with their calls, or whose calls hold an infinite or NaN number,
// are refused without storing a call, an extension or a row.
TEST_F(ADMTest, AnImportWhoseCallsDoNotAddUpOrHoldBadValuesStoresNothing) {
  reporter_ = true;
  auto adm = MakeADM();
  std::vector<calls::TCallData> ten;
  for (int i = 0; i < 10; ++i) ten.push_back(DbCall(i, kDay1));
  // A header built from the ten calls themselves, so it adds up.
  const TArchiveHeader honest = archivetest::HeaderOf(ten);
  std::vector<calls::TCallData> infinite = ten, notANumber = ten;
  // Index 3 is reported as "#4": the error numbers records from 1, as index 6 gives "#7" below.
  infinite[3].RawCharge = std::numeric_limits<double>::infinity();
  notANumber[6].Vat = std::numeric_limits<double>::quiet_NaN();
  TArchiveHeader more = honest;
  // One call more than the file holds.
  more.callCount = 11;

  struct TCase {
    const char* name;
    archivetest::TEntries entries;
    std::string text;
  };
  const TCase cases[] = {
      {"the header says no calls", ArchiveEntries(ten, archivetest::HeaderOf({})), std::string(kCallsMismatchText)},
      {"the header says one call more", ArchiveEntries(ten, more), std::string(kCallsMismatchText)},
      {"an infinite raw charge", ArchiveEntries(infinite, honest),
       std::string(kInvalidValueText) + "\r\nCALL001 #4: RAW_CHARGE = inf"},
      {"a NaN VAT", ArchiveEntries(notANumber, honest), std::string(kInvalidValueText) + "\r\nCALL001 #7: VAT = nan"},
  };
  for (const TCase& c : cases) {
    // Each case overwrites the same path.
    const std::string file = folder_ / "archives/hostile.dtz";
    archivetest::WriteRawArchive(file, c.entries);
    questions_.Push(true);
    ASSERT_TRUE(adm->ImportFile(file, std::nullopt));
    EXPECT_FALSE(adm->LastResult().ok) << c.name;
    EXPECT_EQ(AskedTexts(TQuestionKind::kError).back(), c.text) << c.name;
    EXPECT_EQ(Count(database_, "select count(*) from CALL"), 0) << c.name;
    EXPECT_EQ(Count(database_, "select count(*) from EXTENSION"), 0) << c.name;
    EXPECT_TRUE(adm->Rows().empty()) << c.name;
  }

  // The honest one imports, and its row keeps the file's digest.
  const std::string file = folder_ / "archives/honest.dtz";
  archivetest::WriteRawArchive(file, ArchiveEntries(ten, honest));
  questions_.Push(true);
  ASSERT_TRUE(adm->ImportFile(file, std::nullopt));
  ASSERT_TRUE(adm->LastResult().ok) << adm->LastResult().message;
  EXPECT_EQ(CallsIn(database_, kDay1, kDay2), ten);
  // The imported row keeps the digest of the file it came from.
  EXPECT_EQ(RowSha256(database_), ArchiveSha256(file));
}

// The row made with the archive keeps the file's digest; a file with the row's identity but other
// content is refused, and without a digest the call count still catches it.
TEST_F(ADMTest, TheReceiverRefusesAFileChangedAfterItWasMade) {
  Fill();
  auto adm = MakeADM();
  const std::string file = folder_ / "archives/day1.dtz";
  questions_.Push(std::optional<std::string>(file));
  questions_.Push(true);
  ASSERT_TRUE(adm->CreateArchive("day1", false, kDay1, kDay1 + 0.999));
  ASSERT_TRUE(adm->LastResult().ok) << adm->LastResult().message;
  const std::string identity = adm->LastResult().checksum;
  const std::string sha256 = ArchiveSha256(file);
  // A SHA-256 written as 64 hex digits.
  ASSERT_EQ(sha256.size(), 64u);
  EXPECT_EQ(RowSha256(database_), sha256);

  // A forgery: the archive's calls and one more, under a header that adds
  // up, and with the row's identity (as a file built to sample alike has).
  std::vector<calls::TCallData> calls;
  CheckArchive(file, [&](const calls::TCallData& call) { calls.push_back(call); });
  ASSERT_EQ(calls.size(), 100u);
  // One extra call inside day one, so the forged file holds 101.
  calls.push_back(DbCall(1, kDay1 + 0.5));
  const std::string forged = folder_ / "archives/forged.dtz";
  archivetest::WriteRawArchive(forged, ArchiveEntries(calls, archivetest::HeaderOf(calls)));
  const std::string forgedIdentity = ArchiveIdentity(forged);
  // Updates every ARCHIVE row; only one exists here.
  const auto setRow = [&](const std::string& checksum, const std::optional<std::string>& digest) {
    db::TTransaction t(database_, db::kReadCommitted);
    db::TStatement update(t, "update ARCHIVE set CHECKSUM = :CHECKSUM, SHA256 = :SHA256");
    update.Set("CHECKSUM", checksum).Set("SHA256", digest).Execute();
    t.Commit();
  };
  // The identity matches the forged file but the digest is the real file's, so the import fails
  // with kChangedText.
  setRow(forgedIdentity, sha256);
  questions_.Push(true);
  ASSERT_TRUE(adm->ImportFile(forged, forgedIdentity));
  EXPECT_FALSE(adm->LastResult().ok);
  EXPECT_EQ(AskedTexts(TQuestionKind::kError).back(), kChangedText);
  EXPECT_EQ(Count(database_, "select count(*) from CALL"), 200);

  // A row from before the digest: the forged calls still do not match the row's count.
  setRow(forgedIdentity, std::nullopt);
  questions_.Push(true);
  ASSERT_TRUE(adm->ImportFile(forged, forgedIdentity));
  EXPECT_FALSE(adm->LastResult().ok);
  EXPECT_EQ(AskedTexts(TQuestionKind::kError).back(), kCallsMismatchText);
  EXPECT_EQ(Count(database_, "select count(*) from CALL"), 200);
  EXPECT_FALSE(adm->Rows().at(0).imported);

  // The file as it was made comes back whole.
  setRow(identity, sha256);
  questions_.Push(true);
  ASSERT_TRUE(adm->ImportFile(file, identity));
  EXPECT_TRUE(adm->LastResult().ok) << adm->LastResult().message;
  EXPECT_EQ(Count(database_, "select count(*) from CALL"), 300);
}

// The scheduled run archives one period at a time, moves next_archive on by one day after every
// run, even one that found nothing, and keeps the due time when busy.
TEST_F(ADMTest, AutomaticArchiveRunsOnItsScheduleAndMovesOnByOnePeriod) {
  // Defaults, due at 05:00 on the 10th: the 2nd 00:00 to the 3rd 00:00.
  const common::TDateTime tenth = *common::EncodeDate(2026, 3, 10);
  const common::TDateTime second = *common::EncodeDate(2026, 3, 2);
  // Noon on the 9th, before the first due time.
  clock_.Set(tenth - 1 + 0.5);
  std::vector<calls::TCallData> calls;
  // i / 10 picks the day: calls 0 to 9 on the 1st, 10 to 19 on the 2nd, 20 to 29 on the 3rd.
  for (int i = 0; i < 30; ++i) calls.push_back(DbCall(i, second - 1 + i / 10));  // 1st, 2nd and 3rd
  InsertCalls(database_, calls);

  // The settings live in a transaction kept open for the whole test and committed only after TADM
  // is destroyed.
  db::TTransaction iniTransaction(database_, db::kReadCommitted);
  runtime::TDBIniFile ini(iniTransaction);
  ini.WriteFloat("Archive", "next_archive", tenth + 5.0 / 24);
  ini.WriteBool("Archive", "auto_archive", true);
  TFakeScheduler scheduler;
  // Built with settings and scheduler, TADM schedules "auto_archive" at next_archive right away.
  auto adm = MakeADM(&ini, &scheduler);
  ASSERT_EQ(scheduler.events.count("auto_archive"), 1u);
  EXPECT_NEAR(scheduler.events["auto_archive"].first, tenth + 5.0 / 24, 1e-6);

  clock_.Set(tenth + 5.0 / 24);
  // The run takes the 2nd: its 10 calls leave, the 20 of the 1st and 3rd stay.
  scheduler.Fire("auto_archive");
  EXPECT_TRUE(adm->LastResult().ok) << adm->LastResult().message;
  EXPECT_EQ(adm->LastResult().calls, 10);
  EXPECT_EQ(CallsIn(database_, second, second + 0.9999).size(), 0u);
  EXPECT_EQ(Count(database_, "select count(*) from CALL"), 20);
  const std::vector<TArchiveRow> rows = adm->Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_NEAR(rows[0].fromDate, second, 1e-6);
  EXPECT_NEAR(rows[0].toDate, second + 1, 1e-6);
  EXPECT_EQ(rows[0].comment, "Auto archive 2026-03-02 00-00-00 -- 2026-03-03 00-00-00");
  EXPECT_TRUE(std::filesystem::exists(folder_ / "archives/Auto archive 2026-03-02 00-00-00 -- 2026-03-03 00-00-00.dtz"));
  // Moved on by one day, to 05:00 on the 11th, in TADM, the scheduler and the settings alike.
  EXPECT_NEAR(adm->Settings().nextArchive, tenth + 1 + 5.0 / 24, 1e-6);
  EXPECT_NEAR(scheduler.events["auto_archive"].first, tenth + 1 + 5.0 / 24, 1e-6);
  EXPECT_NEAR(ini.ReadFloat("Archive", "next_archive", 0), tenth + 1 + 5.0 / 24, 1e-6);
  EXPECT_TRUE(questions_.Asked().empty());

  // The next day's run takes the 3rd; a run that finds nothing still moves on by one period.
  scheduler.Fire("auto_archive");
  EXPECT_TRUE(adm->LastResult().ok);
  EXPECT_EQ(adm->LastResult().calls, 10);
  // The 4th has no calls: the run fails, yet next_archive still moves to tenth + 3.
  scheduler.Fire("auto_archive");
  EXPECT_FALSE(adm->LastResult().ok);
  EXPECT_NEAR(adm->Settings().nextArchive, tenth + 3 + 5.0 / 24, 1e-6);

  // Busy: the due time stays, and a retry is scheduled.
  {
    runtime::TBusySection busy;
    scheduler.Fire("auto_archive");
  }
  EXPECT_NEAR(adm->Settings().nextArchive, tenth + 3 + 5.0 / 24, 1e-6);
  // A retry is scheduled after the current time while next_archive stays unchanged.
  EXPECT_GT(scheduler.events["auto_archive"].first, clock_.Now());

  adm->SetAutoArchive(false);
  // Turning automatic archiving off cancels the event.
  EXPECT_EQ(scheduler.events.count("auto_archive"), 0u);
  // TADM is destroyed while the transaction behind ini is still open.
  adm.reset();
  iniTransaction.Commit();
}

// Every column of every row, directory columns (filled by the trigger) included.
std::vector<std::vector<db::TValue>> AllRows(db::TDatabase& database) {
  std::vector<std::vector<db::TValue>> rows;
  db::TTransaction transaction(database, db::kReadCommitted);
  db::TStatement select(transaction,
                        "select DATETIME, DURATION, TEL_NUMBER, RAW_CHARGE, VAT, EXT_CODE, EXT_NAME, EXT_GROUP, "
                        "PIN_CODE, PIN_NAME, PIN_GROUP, PULSES, CIRCUIT, TRUNK, CALL_TYPE from CALL "
                        "order by DATETIME, TEL_NUMBER nulls first, DURATION nulls first");
  select.Execute();
  while (select.Fetch()) {
    std::vector<db::TValue> row;
    for (int i = 0; i < select.FieldCount(); ++i) row.push_back(select.Field(i));
    rows.push_back(std::move(row));
  }
  transaction.Commit();
  return rows;
}

// Whatever the block size, the batch insert leaves exactly the rows the plain insert does.
TEST(CallBatchInsert, StoresTheSameRowsAsThePlainInsert) {
  std::vector<calls::TCallData> calls;
  for (int i = 0; i < 23; ++i) calls.push_back(DbCall(i, kDay1));
  calls[5].Phone = "";
  // A call type outside cp1251 in one row.
  calls[6].CallType = "Ωx";
  dbtest::TTempDatabase plainDb, batchDb;
  db::TDatabase plain = plainDb.Connect();
  InsertCalls(plain, calls);

  db::TDatabase batched = batchDb.Connect();
  // Block sizes 1, 4 and 32: every row in its own block, several full blocks, and fewer calls than
  // one block.
  for (std::size_t blockRows : {std::size_t{1}, std::size_t{4}, std::size_t{32}}) {
    SCOPED_TRACE(blockRows);
    db::TTransaction transaction(batched, db::kReadCommitted);
    // Each pass starts from an empty CALL.
    db::ExecuteImmediate(transaction, "delete from CALL");
    db::TStatement extension(transaction, calls::kForceExtensionSql);
    db::TStatement pin(transaction, calls::kForcePinCodeSql);
    TCallBatchInsert insert(transaction, blockRows);
    for (const calls::TCallData& call : calls) {
      calls::ForceCode(extension, call.Extension, "Отдел", "Иван");
      calls::ForceCode(pin, call.PinCode, "<New>", "");
      insert.Add(call);
    }
    // 23 calls: full blocks, then the rest in a block of its own size.
    EXPECT_EQ(insert.Inserted(), static_cast<std::int64_t>(23 / blockRows * blockRows));
    insert.Flush();
    EXPECT_EQ(insert.Inserted(), 23);
    transaction.Commit();
    EXPECT_EQ(AllRows(batched), AllRows(plain));
  }
}

// A row the plain insert refuses makes Add throw for its block; the other row of that block is not
// stored either, and later blocks still go in.
TEST(CallBatchInsert, AValueThePlainInsertRefusesFailsTheBlock) {
  dbtest::TTempDatabase temp;
  db::TDatabase database = temp.Connect();
  calls::TCallData call = DbCall(2, kDay1);
  call.Extension.reset();
  call.PinCode.reset();
  // 21 characters where TEL_NUMBER holds 20.
  call.Phone = std::string(21, '9');  // TEL_NUMBER holds 20
  db::TTransaction transaction(database, db::kReadCommitted);
  db::TStatement plain(transaction, calls::kInsertCallSql);
  calls::BindCallParams(plain, call);
  EXPECT_THROW(plain.Execute(), db::TDbError);
  // Block size 2: the good call waits, the bad one fills the block and Add throws.
  TCallBatchInsert insert(transaction, 2);
  insert.Add(DbCall(0, kDay1));
  EXPECT_THROW(insert.Add(call), db::TDbError);
  // Neither call of the failed block was stored.
  EXPECT_EQ(insert.Inserted(), 0);
  call.Phone = std::string(20, '9');
  insert.Add(call);
  insert.Flush();
  EXPECT_EQ(insert.Inserted(), 1);
  transaction.Commit();
  EXPECT_EQ(Count(database, "select count(*) from CALL where TEL_NUMBER = '99999999999999999999'"), 1);
  // Only the call added after the failure is in CALL; the good call of the failed block is not.
  EXPECT_EQ(Count(database, "select count(*) from CALL"), 1);
}

// Checks the exact SQL text built from an interval and filters, the interval text for names, the
// default file name and the default next run.
TEST(ADMStatements, LinesCarryTheIntervalAndTheConditions) {
  TArchiveFilters filters;
  filters[kFilterExtensions].condition = "EXT_CODE = '101'";
  filters[kFilterPulses].condition = "PULSES >= 3";
  // The two bounds joined by "and", ready to follow "between".
  const std::string interval = IntervalText(46000.5, 46001);
  EXPECT_EQ(interval, "46000.5 and 46001");
  // Nine filter lines follow the interval line in both cases: a set filter fills its line with
  // "and (condition)", an unset one leaves it blank.
  EXPECT_EQ(CountCallsSql(interval, filters),
            "select count(*) from CALL\nwhere DATETIME between\n46000.5 and 46001\nand (EXT_CODE = '101')\n"
            "\n\n\n\n\n\n\nand (PULSES >= 3)\n");
  EXPECT_EQ(DeleteCallsSql(interval, {}), "delete from CALL\nwhere DATETIME between\n46000.5 and 46001\n" +
                                              std::string(9, '\n'));
  const std::string read = ReadCallsSql(interval, filters);
  EXPECT_EQ(read.rfind("CALL_TYPE\nfrom CALL\nwhere DATETIME between\n46000.5 and 46001\nand (EXT_CODE", std::string::npos) != std::string::npos, true);
  // Dashes instead of colons, so the text can go into a file name, as the automatic archive's
  // comment and file show.
  EXPECT_EQ(IntervalTextForNames(46000.5, 46001), "2025-12-09 12-00-00 -- 2025-12-10 00-00-00");
  // Each of the seven characters after d, and the slash and colon before, becomes '_'.
  EXPECT_EQ(DefaultArchiveName("arch", "a/b:c*d?\x01|\"<>\\"), "arch/a_b_c_d_______.dtz");
  // 46000.1 is before 05:00 of its day, so the result is that 05:00; 46000.5 is after it, so the
  // next day's 05:00.
  EXPECT_EQ(DefaultNextArchive(46000.1), 46000 + 5.0 / 24);
  EXPECT_EQ(DefaultNextArchive(46000.5), 46001 + 5.0 / 24);
}

}  // namespace
}  // namespace archive
