// Evaluates one formula of the tariff language, as a tariff action would.
#include <iostream>
#include <string>

#include "tariff/Calcul.h"
#include "tool/ToolCommand.h"

namespace tool {

namespace {

int RunCalc(const std::vector<std::string>& args, TToolIo& io);

// Kept as a named command so RunCalc can pass it to UsageError. It is registered at the end of the
// file.
const TToolCommand kCalc{"calc", "calc [--vars TEXT] EXPRESSION",
                         "Evaluates EXPRESSION and prints its value; TEXT holds variables, one "
                         "name=value per line.",
                         &RunCalc};

int RunCalc(const std::vector<std::string>& args, TToolIo& io) {
  std::string vars;
  const std::string* expression = nullptr;
  // --vars counts only before the expression. "--vars TEXT x" sets the variables, but in "x --vars
  // TEXT" the "--vars" is a second expression and a usage error. A "--vars" with nothing after it
  // becomes the expression itself.
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--vars" && i + 1 < args.size() && !expression) {
      vars = args[++i];
    } else if (!expression) {
      expression = &args[i];
    } else {
      return UsageError(kCalc, io);
    }
  }
  if (!expression) return UsageError(kCalc, io);
  tariff::TCalcul calc;
  calc.SetVariables(vars);
  calc.SetExpression(*expression);
  const std::string result = calc.Calculate();
  // Failure is checked after Calculate, and on failure the result is not printed.
  if (calc.Failed()) {
    io.err << calc.ErrorText() << "\n";
    return 1;
  }
  io.out << result << "\n";
  return 0;
}

const TToolCommandRegistrar kCalcRegistrar(kCalc);

}  // namespace

}  // namespace tool
