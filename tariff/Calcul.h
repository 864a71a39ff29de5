// The formula calculator of tariff actions: evaluates one expression of the
// formula language and returns its value as text.
//
// Every value travels as text; numbers are read from and written back to
// text at each operation (so 1/3*3 gives 0.999999999999, on which stored
// formulas rely). Characters are bytes.
//
// Ownership and threads: a calculator owns its variable list and shares the
// compiled form of its expression (TCalculFormula, immutable, so any number
// of calculators on any threads may hold one). One thread at a time per
// calculator. The predefined variables date, time and now come from
// common::Now().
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

// An expression parsed once: evaluating it again costs no scanning, no
// parsing and no allocation of nodes. Errors of the text itself (syntax,
// unbalanced brackets, nesting too deep) are kept in it and reported by every
// evaluation exactly as a fresh parse would report them.
class TCalculFormula {
 public:
  ~TCalculFormula();
  TCalculFormula(const TCalculFormula&) = delete;
  TCalculFormula& operator=(const TCalculFormula&) = delete;

  // Never fails: a text that does not parse compiles into its error.
  static std::shared_ptr<const TCalculFormula> Compile(std::string_view expression);
  const std::string& Expression() const { return expression_; }

 private:
  friend class TCalcul;
  struct TNode;
  class TCompiler;
  TCalculFormula() = default;
  // Compiled for an evaluation nested depth levels deep that has done
  // workDone units of work: the limits of the parse depend on both.
  static std::shared_ptr<const TCalculFormula> Compile(std::string_view expression, int depth,
                                                       long long workDone);

  std::string expression_;
  TResultKind preset_ = TResultKind::Number;
  // Work charged before the parse; beyond the limit the text is not parsed.
  long long initialWork_ = 0;
  // "@@name=[formula]" entries the scanner adds to the variable list, in order.
  std::vector<std::string> pendingAssignments_;
  bool failed_ = false;
  bool exhausted_ = false;  // failed by reaching a limit
  std::string errorText_;
  std::vector<std::unique_ptr<TNode>> nodes_;
  const TNode* root_ = nullptr;
};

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
  // A new text drops the compiled form; the next Calculate compiles it.
  void SetExpression(std::string_view expression);
  // An expression compiled elsewhere (shared, e.g. by the tariff rules);
  // not null.
  void SetFormula(std::shared_ptr<const TCalculFormula> formula);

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
  using TNode = TCalculFormula::TNode;
  class TEvaluation;

  void SetPredefinedVariables();
  // A line for the variable list, in a string whose memory is reused.
  std::string NewLine(std::string_view name, std::string_view value);

  std::string expression_ = "0";
  std::shared_ptr<const TCalculFormula> formula_;  // of expression_; made when needed
  std::vector<std::string> variables_;
  std::vector<std::string> spareLines_;  // released lines, kept for their memory
  bool failed_ = false;
  std::string errorText_;
  TResultKind resultKind_ = TResultKind::Number;
  // Argument stack of the evaluation running; kept for its memory.
  std::vector<std::string> argStack_;
  // The predefined variables' lines for the clock reading of clockAt_.
  double clockAt_ = -1;
  std::string dateLine_;
  std::string timeLine_;
  std::string nowLine_;
};

}  // namespace tariff
