// The processor driven pass by pass on the test thread (its own thread is not
// started), so every step is deterministic.
#include <gtest/gtest.h>

#include "calls/ActiveFormat.h"
#include "tests/calls/CallStreamProcessorFixture.h"

namespace calls::test {
namespace {

// Splits text into consecutive pieces of the given sizes, then adds whatever is left after them as
// one last piece. Every start position must lie within the text, since std::string::substr throws
// std::out_of_range past the end. Example: an 81-byte text with sizes {20, 40, 21} gives pieces at
// 0, 20 and 60, and nothing is left over.
std::vector<std::string> Chunks(const std::string& text, const std::vector<std::size_t>& sizes) {
  std::vector<std::string> chunks;
  std::size_t at = 0;
  for (std::size_t size : sizes) {
    chunks.push_back(text.substr(at, size));
    at += size;
  }
  // A remainder is added only when the sizes fall short of the text: twenty sizes of 1 on 81 bytes
  // give twenty one-byte pieces plus a 61-byte rest, while {81} adds nothing.
  if (at < text.size()) chunks.push_back(text.substr(at));
  return chunks;
}

TEST(CallStreamProcessorTest, LineSplitOverChunksIsParsedOnceWhenComplete) {
  const std::string line = CallLine(17, 3, 10, 30, 66, "0888123456");
  ASSERT_EQ(line.size(), 81u);
  // Four ways to cut the same 81-byte line: three uneven pieces, all but the last byte, twenty
  // single bytes followed by the 61-byte rest, and the whole line at once.
  const std::vector<std::vector<std::size_t>> splits = {
      {20, 40, 21}, {80, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {81}};
  for (const auto& split : splits) {
    // The trace is the number of sizes, so it reads 3, 2, 20 and 1, although the single-byte split
    // yields 21 chunks.
    SCOPED_TRACE(split.size());
    TProcessorRig rig;
    TCallStreamProcessor& p = rig.Make();
    const auto chunks = Chunks(line, split);
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      p.Push(chunks[i]);
      p.ProcessPass();
      // A line that is not yet complete must not produce a call. Only the pass after the final
      // chunk may deliver exactly one.
      EXPECT_EQ(rig.consumer.Calls().size(), i + 1 == chunks.size() ? 1u : 0u) << "after chunk " << i;
    }
    ASSERT_EQ(rig.consumer.Calls().size(), 1u);
    const TCallData call = rig.consumer.Calls()[0];
    EXPECT_EQ(call.Phone, "0888123456");
    EXPECT_EQ(call.Extension, "201");
    EXPECT_EQ(call.Duration, 66);
    EXPECT_EQ(common::FormatDateTime(call.DateTime), "2026-03-17 10:30:00");
    EXPECT_EQ(call.RawString, line);
    // Once the line is parsed, no byte of it stays buffered, whichever way it was cut.
    EXPECT_EQ(p.FillLevel(), 0u);
    EXPECT_TRUE(StampedLines(rig.dump / "invalid.txt").empty());
    // The raw bytes are kept whole in both the day file and the sink, not once for each chunk.
    EXPECT_EQ(DayFileData(rig.dump / "2026_03_17.txt"), line);
    EXPECT_EQ(rig.sink.RawDataText(), line);
  }
}

TEST(CallStreamProcessorTest, NoiseBetweenLinesGoesToInvalidAsOneLinePerPass) {
  const std::string first = NumberedLine(1);
  const std::string second = NumberedLine(2);
  struct TCase {
    const char* name;
    std::vector<std::string> passes;  // each pushed, then one pass
    std::vector<std::string> invalid;
  };
  // Noise met in one pass is gathered into one invalid entry, so "ab" and "#*@!?" become
  // "ab#*@!?". Trailing "zz" is never reported because no line follows it within these passes. In
  // the "two passes" case each pass writes its own entry.
  const TCase cases[] = {
      {"one chunk", {first + "#*@!?" + second}, {"#*@!?"}},
      {"noise with the first line", {first + "#*@!?", second}, {"#*@!?"}},
      {"noise and part of the second line", {first + "#*@!?" + second.substr(0, 20), second.substr(20)},
       {"#*@!?"}},
      {"noise before and after", {"ab" + first + "#*@!?" + second + "zz"}, {"ab#*@!?"}},
      {"two passes", {"abc" + first, "12345" + second}, {"abc", "12345"}},
      {"noise that looks like a line start", {first + "1703" + second}, {"1703"}},
      // The stamp scanner runs ahead while the call scanner waits for a
      // whole line; the stamp then matches right after a failed call attempt.
      {"noise before a stamp split over passes", {first + "#*@!?08:05 17/", "03\r\n" + second},
       {"#*@!?"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TProcessorRig rig;
    TCallStreamProcessor& p = rig.Make();
    for (const std::string& chunk : c.passes) {
      p.Push(chunk);
      p.ProcessPass();
    }
    // Every case must still deliver both calls, whatever noise surrounds them.
    EXPECT_EQ(rig.Phones(), (std::vector<std::string>{"0888100001", "0888100002"}));
    EXPECT_EQ(StampedLines(rig.dump / "invalid.txt"), c.invalid);
  }
}

TEST(CallStreamProcessorTest, ClockStampsAreConsumedAndMaySetTheClock) {
  const std::string stream = NumberedLine(1) + "08:05 17/03\r\n" + NumberedLine(2);
  struct TCase {
    const char* name;
    bool sync;
    std::optional<std::string> refusal;
    std::size_t clockSets;
    std::vector<std::string> liveLog;
  };
  // A refused change still counts as one attempt to set the clock. The refusal reason is then
  // shown in the live log.
  const TCase cases[] = {
      {"sync off", false, std::nullopt, 0, {}},
      {"sync on", true, std::nullopt, 1, {}},
      {"sync on, not permitted", true, "Operation not permitted", 1,
       {"System time could not be changed: Operation not permitted"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TProcessorRig rig;
    rig.systemTime.refusal = c.refusal;
    // The first argument is the buffer size in KB. Compare Make(1), which gives 1024 bytes.
    TCallStreamProcessor& p = rig.Make(64, {.syncSystemTime = c.sync});
    p.Push(stream);
    p.ProcessPass();
    EXPECT_EQ(rig.Phones(), (std::vector<std::string>{"0888100001", "0888100002"}));
    EXPECT_TRUE(StampedLines(rig.dump / "invalid.txt").empty());
    ASSERT_EQ(rig.systemTime.set.size(), c.clockSets);
    if (c.clockSets > 0) {
      // The stamp carries only hour, minute, day and month. The whole date and time here is what
      // the processor derived from it.
      EXPECT_EQ(common::FormatDateTime(rig.systemTime.set[0]), "2026-03-17 08:05:00");
      // The change is logged before the attempt, so the log line is there even in the refused
      // case.
      EXPECT_EQ(StampedLines(rig.dump / "application.log"),
                std::vector<std::string>{"System time changing to 2026-03-17 08:05:00."});
    } else {
      // With sync off, nothing is written to the log, and the file is never created.
      EXPECT_FALSE(std::filesystem::exists(rig.dump / "application.log"));
    }
    EXPECT_EQ(rig.sink.LiveLog(), c.liveLog);
  }
}

// A sender of endless noise fills "invalid.txt" only up to the day's limit;
// calls still come through, and the file says how much was dropped.
TEST(CallStreamProcessorTest, UnrecognisedDataIsKeptUpToTheDailyLimit) {
  TProcessorRig rig;
  TCallStreamProcessor& p = rig.Make(64, {.invalidDailyLimit = 40});
  for (int i = 0; i < 50; ++i) {
    // Each pass pushes 30 bytes of one repeated letter, cycling a to z, followed by a call line.
    // The first 30 bytes fit under the limit of 40. Each later block would exceed it and is
    // dropped: 49 blocks of 30 bytes make 1470 bytes.
    p.Push(std::string(30, static_cast<char>('a' + i % 26)) + NumberedLine(i));
    p.ProcessPass();
  }
  EXPECT_EQ(rig.consumer.Calls().size(), 50u);
  EXPECT_EQ(StampedLines(rig.dump / "invalid.txt"), std::vector<std::string>{std::string(30, 'a')});
  // Destroying the processor is what writes the dropped-bytes summary to invalid.txt.
  rig.processor.reset();
  EXPECT_EQ(StampedLines(rig.dump / "invalid.txt"),
            (std::vector<std::string>{std::string(30, 'a'),
                                      "1470 bytes dropped on 2026-03-17 over the daily limit of 40 bytes."}));
}

// Chunks end in the middle of lines and stamps, so the stamp scanner often
// runs alone over the start of a line that has not arrived whole: it must
// still find the stamp, and each line must still be parsed once, with the
// date of the day it is parsed on.
TEST(CallStreamProcessorTest, SmallChunksCutLinesAndStampsAnywhere) {
  const std::string stamp = "08:05 17/03\r\n";
  for (std::size_t chunk : {1u, 7u, 13u, 80u}) {
    SCOPED_TRACE(chunk);
    TProcessorRig rig;
    TCallStreamProcessor& p = rig.Make(64, {.syncSystemTime = true});
    // Each record is 18 bytes: 4 digits, 2 spaces, 10 digits, then CR LF. The stamp adds 13 bytes,
    // so the whole stream is 93 bytes.
    ASSERT_TRUE(p.SetSchema("(HOUR:2)(MIN:2)  (NUMBER:10]\\r\\n", false));
    const std::string stream = "1030  0888100001\r\n" + stamp + "1031  0888100002\r\n" + stamp +
                               stamp + "1032  0888100003\r\n";
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
      // Offset 49 is where the second stamp begins (18 + 13 + 18). From that push on, the clock
      // reads the 18th. A line is therefore dated by the day it is parsed on: the third line is
      // always completed by a push at or past offset 49.
      if (at >= 2 * 18 + 13) rig.clock.Set(*common::EncodeDateTime({2026, 3, 18, 9, 0, 0, 0}));
      p.Push(std::string_view(stream).substr(at, chunk));
      p.ProcessPass();
    }
    const std::vector<TCallData> calls = rig.consumer.Calls();
    ASSERT_EQ(rig.Phones(), (std::vector<std::string>{"0888100001", "0888100002", "0888100003"}));
    EXPECT_EQ(common::FormatDateTime(calls[0].DateTime), "2026-03-17 10:30:00");
    EXPECT_EQ(common::FormatDateTime(calls[2].DateTime), "2026-03-18 10:32:00");
    // Each of the three stamps sets the clock once, whatever the chunk size.
    EXPECT_EQ(rig.systemTime.set.size(), 3u);
    EXPECT_FALSE(std::filesystem::exists(rig.dump / "invalid.txt"));
    EXPECT_TRUE(rig.UnexpectedConditions().empty());
  }
}

TEST(CallStreamProcessorTest, ErrorInAPassIsReportedAndTheStreamGoesOn) {
  TProcessorRig rig;
  // The clock change throws, so the pass stops at the stamp. The first call and the "x" noise are
  // already handled by then, and the second line waits for the next pass.
  rig.systemTime.throwZoneError = true;
  TCallStreamProcessor& p = rig.Make(64, {.syncSystemTime = true});
  p.Push("x" + NumberedLine(1) + "08:05 17/03\r\n" + NumberedLine(2));
  p.ProcessPass();
  EXPECT_EQ(rig.Phones(), std::vector<std::string>{"0888100001"});
  EXPECT_EQ(rig.UnexpectedConditions(),
            std::vector<std::string>{std::string(runtime::kUnexpectedConditionText) +
                                     "\nTCallStreamProcessor.Execute: Could not retreive time zone "
                                     "information"});
  EXPECT_EQ(StampedLines(rig.dump / "invalid.txt"), std::vector<std::string>{"x"});
  // The failed pass loses nothing: the following pass carries on after the stamp and delivers the
  // second call.
  p.ProcessPass();
  EXPECT_EQ(rig.Phones(), (std::vector<std::string>{"0888100001", "0888100002"}));
}

TEST(CallStreamProcessorTest, ChunkLargerThanFreeSpaceWaitsInOverflowAndPausesReceivers) {
  TProcessorRig rig;
  // Capacity 1024 bytes. Thirty 81-byte lines give 2430 bytes, so 1406 of them must wait outside
  // the ring.
  TCallStreamProcessor& p = rig.Make(1);  // 1024 bytes
  std::string lines;
  for (int n = 0; n < 30; ++n) lines += NumberedLine(n);  // 2430 bytes
  p.Push(lines);
  EXPECT_EQ(p.FillLevel(), 2430u);
  // A single push into an empty buffer that exceeds capacity is not an error. The monitor simply
  // pauses the receivers.
  EXPECT_TRUE(rig.receivers.PausedBy(rig.monitor.get()));
  EXPECT_TRUE(rig.UnexpectedConditions().empty());

  p.ProcessPass();
  ASSERT_EQ(rig.consumer.Calls().size(), 30u);
  for (int n = 0; n < 30; ++n) EXPECT_EQ(rig.consumer.Calls()[n].Phone, "0888" + std::to_string(100000 + n));
  EXPECT_EQ(p.FillLevel(), 0u);
  // Once the pass has drained the overflow, the receivers are resumed.
  EXPECT_FALSE(rig.receivers.Paused());
  EXPECT_EQ(DayFileData(rig.dump / "2026_03_17.txt"), lines);
}

// A chunk that finds bytes still waiting in the overflow queues behind them:
// the report stays, nothing is lost or reordered.
TEST(CallStreamProcessorTest, ChunkWhileOverflowHoldsBytesIsReportedAndKept) {
  TProcessorRig rig;
  TCallStreamProcessor& p = rig.Make(1);
  std::string first;
  std::string second;
  for (int n = 0; n < 20; ++n) first += NumberedLine(n);
  for (int n = 20; n < 30; ++n) second += NumberedLine(n);
  p.Push(first);
  // The first push (1620 bytes) already fills the 1024-byte buffer. This second push is reported
  // twice, once because the buffer is full and once because the overflow is occupied, yet it is
  // still kept after the first push's bytes.
  p.Push(second);
  const std::string prefix = std::string(runtime::kUnexpectedConditionText) + "\n";
  EXPECT_EQ(rig.UnexpectedConditions(),
            (std::vector<std::string>{prefix + "Push while buffer full. Receiver should have been paused.",
                                      prefix + "Overflow buffer already contains data."}));
  EXPECT_EQ(p.FillLevel(), first.size() + second.size());

  p.ProcessPass();
  ASSERT_EQ(rig.consumer.Calls().size(), 30u);
  for (int n = 0; n < 30; ++n) EXPECT_EQ(rig.consumer.Calls()[n].Phone, "0888" + std::to_string(100000 + n));
}

// A connection's last bytes come whatever the room: waiting in the overflow
// is what is meant for them, not a receiver that failed to pause.
TEST(CallStreamProcessorTest, LastBytesOfAGoingConnectionWaitInTheOverflowUnreported) {
  TProcessorRig rig;
  TCallStreamProcessor& p = rig.Make(1);
  std::string first;
  std::string last;
  for (int n = 0; n < 20; ++n) first += NumberedLine(n);
  for (int n = 20; n < 30; ++n) last += NumberedLine(n);
  // The second argument marks a connection's last bytes. With it, neither report appears, although
  // the buffer is full.
  p.Push(first, true);
  p.Push(last, true);
  EXPECT_TRUE(rig.UnexpectedConditions().empty());
  EXPECT_EQ(p.FillLevel(), first.size() + last.size());

  p.ProcessPass();
  ASSERT_EQ(rig.consumer.Calls().size(), 30u);
  for (int n = 0; n < 30; ++n) EXPECT_EQ(rig.consumer.Calls()[n].Phone, "0888" + std::to_string(100000 + n));
}

TEST(CallStreamProcessorTest, ResizeWhileDataIsBufferedKeepsBytesAndOrder) {
  struct TCase {
    const char* name;
    int fromKB;
    int toKB;
  };
  const TCase cases[] = {{"raise", 1, 4}, {"lower", 4, 2}, {"lower below what is held", 4, 1}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TProcessorRig rig;
    TCallStreamProcessor& p = rig.Make(c.fromKB);
    // Move the read position off the start so the held bytes wrap.
    std::string start;
    // Seven lines, 567 bytes, are parsed and consumed first, so the held data starts mid-ring and
    // wraps.
    for (int n = 0; n < 7; ++n) start += NumberedLine(n);
    p.Push(start);
    p.ProcessPass();
    std::string held;
    for (int n = 7; n < 25; ++n) held += NumberedLine(n);
    const std::string partial = NumberedLine(25).substr(0, 30);
    p.Push(held + partial);

    // The new size shows up in Capacity after the next pass, even when it is smaller than what is
    // held.
    rig.monitor->SetPauseKB(c.toKB);
    p.ProcessPass();
    p.Push(NumberedLine(25).substr(30));
    p.ProcessPass();

    EXPECT_EQ(p.Capacity(), static_cast<std::size_t>(c.toKB) * 1024);
    ASSERT_EQ(rig.consumer.Calls().size(), 26u);
    for (int n = 0; n < 26; ++n) {
      EXPECT_EQ(rig.consumer.Calls()[n].Phone, "0888" + std::to_string(100000 + n));
    }
    EXPECT_TRUE(StampedLines(rig.dump / "invalid.txt").empty());
    EXPECT_TRUE(rig.UnexpectedConditions().empty());
  }
}

TEST(CallStreamProcessorTest, DataAfterMidnightGoesToTheNewDaysFile) {
  TProcessorRig rig;
  rig.clock.Set(*common::EncodeDateTime({2026, 3, 17, 23, 59, 59, 0}));
  TCallStreamProcessor& p = rig.Make();
  const std::string line = NumberedLine(1);
  p.Push(line.substr(0, 50));
  // Two seconds past 23:59:59 is 00:00:01 on the 18th. Bytes go to the file of the day they were
  // pushed on, not the day they are parsed on.
  rig.clock.Advance(2);
  p.Push(line.substr(50));
  p.ProcessPass();
  EXPECT_EQ(DayFileData(rig.dump / "2026_03_17.txt"), line.substr(0, 50));
  EXPECT_EQ(DayFileData(rig.dump / "2026_03_18.txt"), line.substr(50));
  EXPECT_EQ(rig.consumer.Calls().size(), 1u);
}

TEST(CallStreamProcessorTest, SchemaChangesAndInvalidCalls) {
  TProcessorRig rig;
  runtime::TScriptedQuestions questions;
  std::vector<std::string> stored;
  // The monitor is built directly here, so the rig's Links can be changed before the processor is
  // made.
  rig.monitor = std::make_unique<TInputBufferMonitor>(64, 32, rig.receivers, rig.mainQueue.Poster());
  TCallStreamProcessorLinks links = rig.Links();
  links.questions = &questions;
  links.storeSchemaText = [&](const std::string& text) { stored.push_back(text); };
  rig.processor = std::make_unique<TCallStreamProcessor>(links, TCallStreamProcessorSettings{rig.dump.string()});
  TCallStreamProcessor& p = *rig.processor;
  const std::string defaultText = p.GetSchemaText();
  // The default schema reads 81-byte records, the length of a NumberedLine.
  EXPECT_EQ(p.RecordLength(), 81u);

  // Each text is refused with an error question, and the schema in force stays the default. That
  // makes four questions and no stored text.
  for (const char* bad : {"(foo:2)", "", "{date_time:end}", "(day:2"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(p.SetSchema(bad, true));
    EXPECT_EQ(p.GetSchemaText(), defaultText);
    EXPECT_EQ(p.RecordLength(), 81u);
  }
  ASSERT_EQ(questions.Asked().size(), 4u);
  EXPECT_EQ(questions.Asked()[0].text, "Invalid call string schema.");
  EXPECT_TRUE(stored.empty());

  // The stored text is canonical: the lowercase "number" tag is saved as "phone", and the
  // upper-case EXTENSION tag is unchanged.
  EXPECT_TRUE(p.SetSchema("(number:5)-(EXTENSION:3)\\n", true));
  EXPECT_EQ(stored, std::vector<std::string>{"(phone:5)-(EXTENSION:3)\\n"});
  p.LoadStoredSchema("");  // nothing stored: the schema in force stays
  EXPECT_EQ(p.GetSchemaText(), "(phone:5)-(EXTENSION:3)\\n");
  p.Push("12345-201\n");
  p.ProcessPass();
  ASSERT_EQ(rig.consumer.Calls().size(), 1u);
  EXPECT_EQ(rig.consumer.Calls()[0].Phone, "12345");

  TCallData failed;
  failed.RawString = "12345-201\r\n";
  // Each failed call writes its raw string to invalid.txt, one after another.
  p.LogInvalidCall(failed);
  p.LogInvalidCall(failed);
  const std::string invalid = ReadFile(rig.dump / "invalid.txt");
  // The 13 bytes of the header's end are skipped, then 20 more, which is one "YYYY-MM-DD HH:MM:SS
  // " prefix. After that come both raw strings back to back, with no stamp between them.
  EXPECT_EQ(invalid.substr(invalid.find("Log created\r\n") + 13 + 20), "12345-201\r\n12345-201\r\n");
}

TEST(TimeSpanTextTest, LargestUnitThenNonZeroSmallerOnes) {
  // Worked example: 200000 s is 2 days (172800 s), leaving 27200 s. That is 7 h (25200 s), leaving
  // 2000 s, which is 33 min (1980 s) and 20 s. Zero units after the largest are left out, as in
  // 90000 giving "1d,1h". Zero itself gives "0s".
  const std::pair<long long, const char*> cases[] = {
      {0, "0s"}, {59, "59s"}, {60, "1m"}, {3600, "1h"}, {3661, "1h,1m,1s"},
      {90000, "1d,1h"}, {86401, "1d,1s"}, {90, "1m,30s"}, {200000, "2d,7h,33m,20s"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(TimeSpanText(seconds), text) << seconds;
}

TEST(CallStreamProcessorTest, RestartTimerShowsMissingCallsOncePerSilenceAndCyclesReceivers) {
  TProcessorRig rig;
  TCallStreamProcessor& p = rig.Make();
  // The default restart interval is 1 h, held in milliseconds.
  EXPECT_EQ(rig.scheduler.PendingMs("pause_receiver"), 3600000);
  const int armedAtCreation = rig.scheduler.ScheduledCount("pause_receiver");

  p.Push(NumberedLine(1));
  p.ProcessPass();
  // Each call received re-arms the pause event.
  EXPECT_EQ(rig.scheduler.ScheduledCount("pause_receiver"), armedAtCreation + 1);  // re-armed by the call

  const std::string noCalls = "No calls last 1h.";
  struct TCycle {
    bool connected;
    bool callBefore;
    std::vector<std::string> liveLog;  // after the cycle
  };
  const TCycle cycles[] = {
      {true, false, {noCalls}},               // calls had come: shown
      {true, false, {noCalls}},               // the same silence: not again
      {false, true, {noCalls}},               // a call, but no PBX connected: kept for later
      {true, false, {noCalls, noCalls}},      // connected again: shown
  };
  int n = 2;
  for (const TCycle& cycle : cycles) {
    rig.receivers.connected = cycle.connected;
    if (cycle.callBefore) {
      p.Push(NumberedLine(n++));
      p.ProcessPass();
    }
    // Firing the pause shows the notice only for a silence that follows a call and while a PBX is
    // connected. It then pauses the receivers for 2 s, with no pause event left pending.
    ASSERT_TRUE(rig.scheduler.Fire("pause_receiver"));
    EXPECT_EQ(rig.sink.LiveLog(), cycle.liveLog);
    EXPECT_TRUE(rig.receivers.PausedBy(&p));
    EXPECT_EQ(rig.scheduler.PendingMs("resume_receiver"), 2000);
    EXPECT_FALSE(rig.scheduler.PendingMs("pause_receiver"));

    // The resume event restarts the receivers and arms the next pause with the full interval.
    ASSERT_TRUE(rig.scheduler.Fire("resume_receiver"));
    EXPECT_FALSE(rig.receivers.Paused());
    EXPECT_EQ(rig.scheduler.PendingMs("pause_receiver"), 3600000);  // armed again
  }

  // The interval is given in seconds: 90 becomes 90000 ms, and the notice prints it as "1m,30s".
  p.SetRestartInterval(90);
  EXPECT_EQ(rig.scheduler.PendingMs("pause_receiver"), 90000);
  p.Push(NumberedLine(n));
  p.ProcessPass();
  ASSERT_TRUE(rig.scheduler.Fire("pause_receiver"));
  EXPECT_EQ(rig.sink.LiveLog().back(), "No calls last 1m,30s.");

  // Destroying the processor cancels both scheduled events.
  rig.processor.reset();  // destruction cancels both events
  EXPECT_FALSE(rig.scheduler.PendingMs("pause_receiver"));
  EXPECT_FALSE(rig.scheduler.PendingMs("resume_receiver"));
}

}  // namespace
}  // namespace calls::test

namespace calls::test {
namespace {

// Lines of another PBX's layout that the format in force never reads: the
// watch says so once per look, with the count; a call read meanwhile, or no
// line at all, keeps it quiet.
TEST(CallStreamProcessorTest, SilentLinesAreToldOncePerLookWithTheirCount) {
  const std::string foreign = "03/17/26 10:30AM   201 01 0888123456                       00:01'06\"....\r\n";
  struct TCase {
    const char* name;
    std::vector<std::string> chunks;  // pushed, one pass each, then a look
    std::optional<std::uint64_t> told;  // the count in the notice; none: quiet
  };
  // A bare CR also ends a line, so "abc\rdef\rghi\r" counts as three. Clock stamps are consumed
  // rather than counted, and a single call read keeps the whole look quiet.
  const TCase cases[] = {
      {"three foreign lines", {foreign + foreign, foreign}, 3},
      {"line ends by carriage return only", {"abc\rdef\rghi\r"}, 3},
      {"foreign lines and one call", {foreign + NumberedLine(1) + foreign}, std::nullopt},
      {"nothing received", {}, std::nullopt},
      {"clock stamps alone", {"08:05 17/03\r\n08:06 17/03\r\n"}, std::nullopt},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TProcessorRig rig;
    TCallStreamProcessor& p = rig.Make();
    // The watch is built over the processor and the rig's messages, with default settings.
    TSilentLinesWatch watch(p, rig.messages, {});
    for (const std::string& chunk : c.chunks) {
      p.Push(chunk);
      p.ProcessPass();
    }
    // Check returns true exactly when it told something.
    EXPECT_EQ(watch.Check(), c.told.has_value());
    const std::vector<std::string> log = rig.sink.LiveLog();
    if (c.told) {
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(log[0], "Lines received in the last minute, none of them read as a call: " + std::to_string(*c.told) +
                            "\r\nRaw data format in force: the built-in default\r\n" +
                            std::string(kSilentLinesAdvice));
    } else {
      EXPECT_TRUE(log.empty());
    }
    // The next look counts afresh: nothing new, nothing told.
    EXPECT_FALSE(watch.Check());
    EXPECT_EQ(rig.sink.LiveLog().size(), log.size());
  }
}

TEST(CallStreamProcessorTest, SilentLinesNoticeNamesTheFormatInForce) {
  const std::string defaultText = CanonicalDefaultSchema();
  const std::vector<TNamedFormat> rows = {{"Zeta", "[NUMBER:10]\\r\\n"}, {"Alpha", "[NUMBER:10]\\r\\n"}};
  // Two rows hold the same text, yet "Alpha" is named, although "Zeta" comes first in the list.
  EXPECT_EQ(ActiveFormatLine(DescribeActiveFormat(rows, "[NUMBER:10]\\r\\n")), "Raw data format in force: Alpha");
  EXPECT_EQ(ActiveFormatLine(DescribeActiveFormat(rows, defaultText)),
            "Raw data format in force: the built-in default");
  // A row holding the default's text names it.
  EXPECT_EQ(ActiveFormatLine(DescribeActiveFormat({{"Mine", defaultText}}, defaultText)),
            "Raw data format in force: Mine");
  EXPECT_EQ(ActiveFormatLine(DescribeActiveFormat(rows, "[NUMBER:11]\\r\\n")),
            "Raw data format in force: a format that is not in the list");
  // An empty stored text and one that does not parse both fall back to the default's canonical
  // text.
  EXPECT_EQ(CanonicalStoredSchema(""), defaultText);
  EXPECT_EQ(CanonicalStoredSchema("[NUMBER:"), defaultText);
}

}  // namespace
}  // namespace calls::test
