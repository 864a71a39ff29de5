// Replays captured PBX output through a real call stream processor: the calls
// it finds are printed, the raw copy and the invalid data land in the dump
// folder exactly as the program would write them.
#include <fstream>
#include <iostream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/OperatorMessages.h"
#include "calls/CallRecordText.h"
#include "calls/CallStreamProcessor.h"
#include "calls/CallString.h"
#include "tool/ToolCommand.h"
#include "tool/ToolStandIns.h"

namespace tool {

namespace {

// Receives each call the processor parses and writes it to the stream as one formatted record
// line. Only a reference to the stream is kept, so the stream must outlive this consumer.
class TPrintingConsumer final : public calls::ICallConsumer {
 public:
  explicit TPrintingConsumer(std::ostream& out) : out_(out) {}
  void Append(const calls::TCallData& call) override { out_ << calls::FormatCallRecord(call) << "\n"; }

 private:
  std::ostream& out_;
};

int RunParse(const std::vector<std::string>& args, TToolIo& io);

const TToolCommand kParseCommand{
    "parse", "parse [--schema TEXT] [--dump DIR] [FILE...]",
    "Pushes the files (or standard input) through the call stream processor in chunks and "
    "prints every call it parses; the day file and \"invalid.txt\" go to DIR (default dump/).",
    &RunParse};
const TToolCommandRegistrar kParseRegistrar(kParseCommand);

// Reads the stream in blocks of kChunkSize bytes and feeds each block it gets. The short last
// block is still fed, because gcount counts it even when end of file sets failbit. Returns false
// only on a read error (badbit); reaching end of file counts as success.
bool PushStream(std::istream& in, TOfflineProcessor& offline) {
  std::vector<char> chunk(kChunkSize);
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const std::streamsize got = in.gcount();
    // A read that returns nothing, such as when the input ends exactly on a block boundary, stops
    // the loop without feeding an empty view.
    if (got <= 0) break;
    offline.Feed(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
  }
  return !in.bad();
}

int RunParse(const std::vector<std::string>& args, TToolIo& io) {
  std::optional<std::string> schema;
  std::string dump = "dump";
  std::vector<std::string> files;
  // --schema and --dump consume the next argument, and a repeat overwrites the earlier value. A
  // lone "-" is kept as a file name because of the size check. Any other argument starting with a
  // dash is a usage error.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--schema" || args[i] == "--dump") {
      if (i + 1 == args.size()) return UsageError(kParseCommand, io);
      if (args[i] == "--schema") {
        schema = args[i + 1];
      } else {
        dump = args[i + 1];
      }
      ++i;
    } else if (args[i].size() > 1 && args[i][0] == '-') {
      return UsageError(kParseCommand, io);
    } else {
      files.push_back(args[i]);
    }
  }
  // The schema is tried on a throwaway TCallString before any input is read. It must load and give
  // a nonzero record length, otherwise the tool exits with 1.
  if (schema) {
    calls::TCallString check;
    if (!check.LoadSchema(*schema) || check.RecordLength() == 0) {
      io.err << calls::kInvalidSchemaText << "\n";
      return 1;
    }
  }

  TPrintingConsumer consumer(io.out);
  runtime::TOperatorMessages messages;
  runtime::TConsoleSink console(io.err);  // unexpected conditions, should any come
  messages.AddSink(&console);
  int status = 0;
  {
    TOfflineProcessor offline(consumer, messages, dump);
    if (schema) offline.Processor().SetSchema(*schema, false);
    // Standard input is read only when no file is named.
    if (files.empty()) {
      if (!PushStream(io.in, offline)) status = 1;
    }
    for (const std::string& file : files) {
      std::ifstream in(file, std::ios::binary);
      // Stops at the first file that cannot be opened or read. Later files are not pushed, but
      // calls from earlier files have already been printed.
      if (!in || !PushStream(in, offline)) {
        io.err << "dialtrove-tool parse: cannot read " << file << "\n";
        status = 1;
        break;
      }
    }
  }
  messages.RemoveSink(&console);
  return status;
}

}  // namespace

}  // namespace tool
