// What a modem or a PBX terminal may answer, arriving in any chunks (cut at
// each 0xFE byte, which is left out): the answer buffer, the modem's answer
// classes, the Definity listing and the Siemens list pages. No crash, and
// each reading keeps its promise.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pbx/PbxDialogue.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

bool IsSeparator(char c) { return c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == ' '; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  std::string answer;
  std::size_t lineEnds = 0;
  for (std::size_t start = 0; start <= input.size();) {
    const std::size_t cut = std::min(input.find('\xfe', start), input.size());
    pbx::AppendAnswer(answer, input.substr(start, cut - start));
    start = cut + 1;
  }
  for (const char c : input) lineEnds += c == '\r' || c == '\n';
  // Only line ends change: none is left as LF, none is added.
  Require(answer.find('\n') == std::string::npos);
  Require(answer.size() <= input.size());
  std::size_t crs = 0;
  for (const char c : answer) crs += c == '\r';
  Require(crs <= lineEnds);

  // The modem's answers: the class agrees with what occurs.
  pbx::TModemSettings modem;
  modem.answerFailure = "ERROR";
  const pbx::TModemAnswer modemAnswer = pbx::ClassifyModemAnswer(modem, answer);
  const bool any = answer.find("OK") != std::string::npos || answer.find("BUSY") != std::string::npos ||
                   answer.find("ERROR") != std::string::npos || answer.find("NO CARRIER") != std::string::npos;
  Require((modemAnswer == pbx::TModemAnswer::kNone) == !any);

  // The terminals' prompts.
  if (pbx::LastAnswerLineIs(answer, "t")) Require(pbx::AnswerEndsWith(answer, "t"));
  (void)pbx::AnswerEndsWith(answer, "]");
  (void)pbx::AnswerEndsWith(answer, "");

  // Definity: every record is a code of '#', '*' and digits with a COR.
  for (const pbx::TDefinityCor& record : pbx::ParseDefinityCors(answer)) {
    Require(!record.code.empty() && record.cor >= 0);
    for (const char c : record.code) Require(c == '#' || c == '*' || (c >= '0' && c <= '9'));
    Require(answer.find("\rd" + record.code) != std::string::npos);
  }

  // Siemens: an entry is a piece of the page without separators.
  for (int n = 0; n <= 3; ++n) {
    const std::string entry = pbx::SiemensListEntry(answer, n);
    for (const char c : entry) Require(!IsSeparator(c));
    if (!entry.empty()) {
      Require(answer.find("List " + std::to_string(n) + ": " + entry) != std::string::npos);
      Require(pbx::SiemensPageShows(answer, n, entry) == (answer.find("Select List") != std::string::npos));
    }
  }
  return 0;
}
