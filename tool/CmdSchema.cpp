// Raw-data formats (call string schemas) from the shell: check and normalise a
// schema, parse a captured line, render records back into call strings.
#include <iostream>
#include <string>

#include "calls/CallRecordText.h"
#include "calls/CallString.h"
#include "calls/FormatMatch.h"
#include "calls/FormatPresets.h"
#include "tool/ToolCommand.h"

namespace tool {

namespace {

// The same message covers every command that loads a schema, so a bad schema reads the same
// everywhere.
constexpr std::string_view kInvalidSchema = "Invalid call string schema.";

// On failure the message is already printed; callers just return 1.
bool LoadOrComplain(calls::TCallString& schema, const std::string& text, TToolIo& io) {
  if (schema.LoadSchema(text)) return true;
  io.err << kInvalidSchema << "\n";
  return false;
}

int RunSchema(const std::vector<std::string>& args, TToolIo& io);
int RunParseLine(const std::vector<std::string>& args, TToolIo& io);
int RunRender(const std::vector<std::string>& args, TToolIo& io);
int RunSchemaHelp(const std::vector<std::string>& args, TToolIo& io);

const TToolCommand kSchemaCommand{
    "schema", "schema TEXT | schema --match FILE",
    "Checks a raw-data format; prints its canonical text and its record length. With --match, "
    "tries every ready format on the first lines of FILE (a day file or captured lines) and "
    "prints one line per format, best first: the percentage of lines it parses, a tab, its name.",
    &RunSchema};
const TToolCommand kParseLineCommand{
    "parse-line", "parse-line SCHEMA",
    "Parses standard input (bytes as they are) as one call string at its first character; "
    "prints the record.",
    &RunParseLine};
const TToolCommand kRenderCommand{
    "render", "render SCHEMA",
    "Reads records, one per line, and prints the call string of each exactly as the schema "
    "gives it (its own line end, nothing added).",
    &RunRender};
const TToolCommand kSchemaHelpCommand{"schema-help", "schema-help",
                                      "Prints the raw-data format language reference.",
                                      &RunSchemaHelp};

// Every ready preset is copied into a candidate, then each match is printed as its share text, a
// tab and the name, in the order MatchFormats returns. A sample that cannot be read exits with 1
// and prints nothing to out.
int RunMatch(const std::string& path, TToolIo& io) {
  const calls::TMatchSample sample = calls::ReadMatchSample(path);
  if (!sample.error.empty()) {
    io.err << "Cannot read " << path << ": " << sample.error << ".\n";
    return 1;
  }
  std::vector<calls::TFormatCandidate> presets;
  for (const calls::TFormatPreset& preset : calls::FormatPresets()) {
    presets.push_back({std::string(preset.name), std::string(preset.text)});
  }
  for (const calls::TFormatMatch& match : calls::MatchFormats(sample.text, presets)) {
    io.out << calls::ShareText(match) << "\t" << match.name << "\n";
  }
  return 0;
}

int RunSchema(const std::vector<std::string>& args, TToolIo& io) {
  // --match must come first and have exactly one path after it. Anything else is a usage error
  // rather than a schema text.
  if (!args.empty() && args[0] == "--match") {
    return args.size() == 2 ? RunMatch(args[1], io) : UsageError(kSchemaCommand, io);
  }
  if (args.size() != 1) return UsageError(kSchemaCommand, io);
  calls::TCallString schema;
  if (!LoadOrComplain(schema, args[0], io)) return 1;
  // Two lines: the canonical schema text, then the record length.
  io.out << schema.SchemaText() << "\n" << schema.RecordLength() << "\n";
  return 0;
}

int RunParseLine(const std::vector<std::string>& args, TToolIo& io) {
  if (args.size() != 1) return UsageError(kParseLineCommand, io);
  calls::TCallString schema;
  if (!LoadOrComplain(schema, args[0], io)) return 1;
  // The whole of standard input is taken as bytes, line ends included, so a schema that expects
  // its own line end can match it.
  const std::string text = ReadAll(io.in);
  calls::TCallData call;
  // Positions count from 1, so parsing starts at the first byte of the input.
  std::size_t position = 1;
  if (!schema.Parse(text, position, call)) {
    io.err << "no match\n";
    return 1;
  }
  io.out << calls::FormatCallRecord(call) << "\n";
  return 0;
}

int RunRender(const std::vector<std::string>& args, TToolIo& io) {
  if (args.size() != 1) return UsageError(kRenderCommand, io);
  calls::TCallString schema;
  if (!LoadOrComplain(schema, args[0], io)) return 1;
  // The rendered text is written with nothing added. The status comes from ForEachRecordLine, so
  // it is 1 if any input line failed to parse, even though the others were rendered.
  return ForEachRecordLine(io, [&](calls::TCallData& call) { io.out << schema.Render(call); });
}

int RunSchemaHelp(const std::vector<std::string>& args, TToolIo& io) {
  if (!args.empty()) return UsageError(kSchemaHelpCommand, io);
  io.out << calls::CallStringSchemaHelpText();
  return 0;
}

// Registration runs during static initialisation, before main reads the registry.
const TToolCommandRegistrar kRegisterSchema(kSchemaCommand);
const TToolCommandRegistrar kRegisterParseLine(kParseLineCommand);
const TToolCommandRegistrar kRegisterRender(kRenderCommand);
const TToolCommandRegistrar kRegisterSchemaHelp(kSchemaHelpCommand);

}  // namespace

}  // namespace tool
