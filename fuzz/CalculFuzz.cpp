// Any text given to the calculator ends in a result or an error message:
// never a crash, a hang or a fault escaping Calculate. The input is the
// expression, optionally followed by a NUL byte and the variable list.
// Evaluating the compiled formula again gives what compiling it anew gives.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/Clock.h"
#include "common/DateTime.h"
#include "tariff/Calcul.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static common::TFixedClock clock(*common::EncodeDateTime({2026, 12, 16, 14, 5, 9, 250}));
  static common::TScopedClock scoped(clock);
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  tariff::TCalcul calc;
  tariff::TCalcul fresh;
  if (split != std::string_view::npos) {
    calc.SetVariables(input.substr(split + 1));
    fresh.SetVariables(input.substr(split + 1));
  }
  const std::string_view expression = input.substr(0, split);
  calc.SetExpression(expression);
  for (int round = 0; round < 2; ++round) {
    const std::string result = calc.Calculate();
    fresh.SetExpression(expression == "0" ? "1" : "0");  // drops the compiled form
    fresh.SetExpression(expression);
    if (fresh.Calculate() != result || fresh.Failed() != calc.Failed() ||
        fresh.ErrorText() != calc.ErrorText() || fresh.ResultKind() != calc.ResultKind() ||
        fresh.Variables() != calc.Variables()) {
      std::abort();
    }
    if (calc.Failed() == calc.ErrorText().empty()) std::abort();
    if (calc.Failed() && !result.empty()) std::abort();
    if (!calc.Failed() && calc.ResultKind() == tariff::TResultKind::Text &&
        (result.empty() || result.front() != '"' || result.back() != '"')) {
      std::abort();
    }
  }
  return 0;
}
