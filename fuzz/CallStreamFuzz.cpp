// The call stream processor as a whole, as the receivers feed it: any bytes,
// in chunks (cut at each 0xFE byte, which is left out), with the default
// schema or, when the input holds a 0xFF byte, the schema before it over the
// stream after it; clock stamps may set the (fake) computer clock. No crash,
// nothing unexpected reported, the day file keeps exactly what arrived, and
// every call found is a record-length piece of the stream with a valid time.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "calls/CallStreamProcessor.h"
#include "common/Clock.h"
#include "runtime/OperatorMessages.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

class TReceivers final : public calls::IReceiverControl {
 public:
  void PauseReceivers(bool, const void*) override {}
  bool IsConnected() const override { return true; }
};

class TConsumer final : public calls::ICallConsumer {
 public:
  void Append(const calls::TCallData& call) override { calls.push_back(call); }
  std::vector<calls::TCallData> calls;
};

class TScheduler final : public calls::IEventScheduler {
 public:
  void ScheduleIn(std::string_view, std::int64_t, std::function<void()>) override {}
  void Cancel(std::string_view) override {}
};

class TSystemTime final : public calls::ISystemTime {
 public:
  std::optional<std::string> SetLocal(common::TDateTime local) override {
    Require(common::EncodeDateTime(common::DecodeDateTime(local)).has_value());
    return std::nullopt;
  }
};

class TUnexpected final : public runtime::IOperatorSink {
 public:
  void LiveLogMessage(common::TDateTime, std::string_view message) override {
    if (message.rfind(runtime::kUnexpectedConditionText, 0) == 0) seen = true;
  }
  void RawData(std::string_view) override {}
  void ProgressText(std::string_view) override {}
  void LineStatus(std::string_view) override {}
  void AccessLevelText(std::string_view) override {}
  void ClearLiveLog() override {}
  void ClearRawData() override {}
  bool seen = false;
};

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const common::TFixedClock clock(*common::EncodeDateTime({2026, 3, 17, 12, 0, 0, 0}));
  static const common::TScopedClock scope(clock);
  // In memory when the machine has it: every input makes its files anew.
  static const std::filesystem::path dump =
      (std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                 : std::filesystem::temp_directory_path()) /
      ("dt_callstream_fuzz_" + std::to_string(::getpid()));

  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view schemaText;
  if (const std::size_t separator = input.find('\xff'); separator != std::string_view::npos) {
    schemaText = input.substr(0, separator);
    input.remove_prefix(separator + 1);
  }
  std::vector<std::string_view> chunks;
  for (std::size_t start = 0; start <= input.size();) {
    const std::size_t cut = std::min(input.find('\xfe', start), input.size());
    if (cut > start) chunks.push_back(input.substr(start, cut - start));
    start = cut + 1;
  }
  std::string stream;
  for (const std::string_view chunk : chunks) stream += chunk;

  std::filesystem::remove_all(dump);
  TReceivers receivers;
  TConsumer consumer;
  TScheduler scheduler;
  TSystemTime systemTime;
  TUnexpected unexpected;
  runtime::TOperatorMessages messages;
  messages.AddSink(&unexpected);
  std::size_t recordLength = 0;
  {
    calls::TInputBufferMonitor monitor(64, 32, receivers, [](std::function<void()> work) { work(); });
    calls::TCallStreamProcessor processor(
        {.monitor = monitor,
         .receivers = receivers,
         .consumer = consumer,
         .scheduler = scheduler,
         .systemTime = systemTime,
         .messages = messages,
         .postToMain = [](std::function<void()> work) { work(); }},
        {.dumpFolder = dump.string(), .syncSystemTime = true, .daySync = calls::TDayFileSync::kNone});
    if (!schemaText.empty() && !processor.SetSchema(schemaText, false)) {
      messages.RemoveSink(&unexpected);
      return 0;
    }
    recordLength = processor.RecordLength();
    for (const std::string_view chunk : chunks) {
      processor.Push(chunk);
      processor.ProcessPass();
    }
  }
  messages.RemoveSink(&unexpected);
  Require(!unexpected.seen);

  // The raw copy is the stream, byte for byte, after its "Log created" line.
  const std::string day = ReadFile(dump / calls::DayFileName(clock.Now()));
  if (!stream.empty()) {
    const std::size_t header = day.find("\r\n");
    Require(header != std::string::npos && day.substr(header + 2) == stream);
  }
  for (const calls::TCallData& call : consumer.calls) {
    Require(call.RawString.size() == recordLength && stream.find(call.RawString) != std::string::npos);
    const common::TDateTimeParts parts = common::DecodeDateTime(call.DateTime);
    Require(call.DateTime > 0 && common::EncodeDateTime(parts).has_value());
  }
  return 0;
}
