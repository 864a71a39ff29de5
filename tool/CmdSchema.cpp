// Raw-data formats (call string schemas) from the shell: check and normalise a
// schema, parse a captured line, render records back into call strings.
#include <iostream>
#include <string>

#include "calls/CallRecordText.h"
#include "calls/CallString.h"
#include "tool/ToolCommand.h"

namespace tool {

namespace {

constexpr std::string_view kInvalidSchema = "Invalid call string schema.";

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
    "schema", "schema TEXT",
    "Checks a raw-data format; prints its canonical text and its record length.", &RunSchema};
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

int RunSchema(const std::vector<std::string>& args, TToolIo& io) {
  if (args.size() != 1) return UsageError(kSchemaCommand, io);
  calls::TCallString schema;
  if (!LoadOrComplain(schema, args[0], io)) return 1;
  io.out << schema.SchemaText() << "\n" << schema.RecordLength() << "\n";
  return 0;
}

int RunParseLine(const std::vector<std::string>& args, TToolIo& io) {
  if (args.size() != 1) return UsageError(kParseLineCommand, io);
  calls::TCallString schema;
  if (!LoadOrComplain(schema, args[0], io)) return 1;
  const std::string text = ReadAll(io.in);
  calls::TCallData call;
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
  return ForEachRecordLine(io, [&](calls::TCallData& call) { io.out << schema.Render(call); });
}

int RunSchemaHelp(const std::vector<std::string>& args, TToolIo& io) {
  if (!args.empty()) return UsageError(kSchemaHelpCommand, io);
  io.out << calls::CallStringSchemaHelpText();
  return 0;
}

const TToolCommandRegistrar kRegisterSchema(kSchemaCommand);
const TToolCommandRegistrar kRegisterParseLine(kParseLineCommand);
const TToolCommandRegistrar kRegisterRender(kRenderCommand);
const TToolCommandRegistrar kRegisterSchemaHelp(kSchemaHelpCommand);

}  // namespace

}  // namespace tool
