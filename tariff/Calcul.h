// The formula calculator of tariff actions: evaluates one expression of the
// formula language and returns its value as text.
//
// Every value travels as text; numbers are read from and written back to
// text at each operation (so 1/3*3 gives 0.999999999999, on which stored
// formulas rely). Characters are bytes.
//
// Ownership and threads: a calculator owns its variable list and the parse
// tree of its last evaluation. One thread at a time; calculators share
// nothing but copies of variable lists. The predefined variables date, time
// and now come from common::Now().
//
// Failures: Calculate never throws. A fault ends the evaluation, sets
// Failed() and keeps the first error message in ErrorText(); the returned
// text is then empty.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tariff {

enum class TResultKind { None, Number, Text };

class TCalcul {
 public:
  TCalcul();
  ~TCalcul();
  TCalcul(const TCalcul&) = delete;
  TCalcul& operator=(const TCalcul&) = delete;

  // Replaces the variable list by the lines of text (name=value; CR, LF or
  // CR LF end a line). A value that begins with a double quote is a text
  // value, anything else a number in number notation.
  void SetVariables(std::string_view text);
  // The variable list as the last evaluation left it (assignments and
  // freevar( change it; the predefined variables are in it).
  const std::vector<std::string>& Variables() const { return variables_; }

  const std::string& Expression() const { return expression_; }
  void SetExpression(std::string_view expression) { expression_ = expression; }

  // Evaluates Expression(). A text result is returned in double quotes.
  std::string Calculate();
  bool Failed() const { return failed_; }
  const std::string& ErrorText() const { return errorText_; }
  TResultKind ResultKind() const { return resultKind_; }

  // Number notation: the text trimmed, "," read as "."; empty when it is
  // not a number (or does not fit a double).
  static std::optional<double> ReadNumber(std::string_view text);
  // Fixed point with at most 12 decimals, no trailing zeros: 2.5, 10,
  // 0.333333333333.
  static std::string FormatNumber(double value);

 private:
  struct TNode;
  class TEvaluation;

  std::string expression_ = "0";
  std::vector<std::string> variables_;
  bool failed_ = false;
  std::string errorText_;
  TResultKind resultKind_ = TResultKind::Number;
  // Nodes of the last parse; released at the next one.
  std::vector<std::unique_ptr<TNode>> nodes_;
};

}  // namespace tariff
