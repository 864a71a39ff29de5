// Round-trips record lines: a quick check of a hand-written record file.
#include <iostream>
#include <string>

#include "calls/CallRecordText.h"
#include "tool/ToolCommand.h"

namespace tool {

namespace {

int RunCheckRecords(const std::vector<std::string>& args, TToolIo& io) {
  (void)args;
  std::string line;
  int lineNumber = 0;
  int bad = 0;
  while (std::getline(io.in, line)) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::string error;
    auto call = calls::ParseCallRecord(line, &error);
    if (!call) {
      io.err << "line " << lineNumber << ": " << error << "\n";
      ++bad;
      continue;
    }
    io.out << calls::FormatCallRecord(*call) << "\n";
  }
  return bad == 0 ? 0 : 1;
}

const TToolCommandRegistrar kCheckRecords({"check-records", "check-records",
                                           "Reads record lines on standard input and prints them "
                                           "normalised; reports malformed lines.",
                                           &RunCheckRecords});

}  // namespace

}  // namespace tool
