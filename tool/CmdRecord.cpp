// Round-trips record lines: a quick check of a hand-written record file.
#include <iostream>
#include <string>

#include "calls/CallRecordText.h"
#include "tool/ToolCommand.h"

namespace tool {

namespace {

int RunCheckRecords(const std::vector<std::string>& args, TToolIo& io) {
  (void)args;
  return ForEachRecordLine(
      io, [&](calls::TCallData& call) { io.out << calls::FormatCallRecord(call) << "\n"; });
}

const TToolCommandRegistrar kCheckRecords({"check-records", "check-records",
                                           "Reads record lines on standard input and prints them "
                                           "normalised; reports malformed lines.",
                                           &RunCheckRecords});

}  // namespace

}  // namespace tool
