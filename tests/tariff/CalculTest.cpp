/*
 * Tests for the expression calculator TCalcul. Each case gives a variable list and an expression,
 * runs Calculate on a fresh calculator, and checks either the result text or that it failed with
 * an exact error message and an empty result. The fixture pins the clock, so date, time and now
 * give fixed texts. Later tests check the variable list that assignments leave behind and the
 * result kind. They also check that a formula compiled once with TCalculFormula::Compile, reused
 * or shared, gives exactly what a fresh parse gives, and cover the ReadNumber and FormatNumber
 * helpers.
 */
#include "tariff/Calcul.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/Clock.h"
#include "common/DateTime.h"

namespace tariff {
namespace {

// Expected outcome of one expression: its result text, or the error message
// when error is set.
struct TCase {
  // Variable list text of "name=value" lines; the cases separate them with \n, \r\n or a lone \r.
  const char* vars;
  const char* expression;
  // Expected result text; text results keep their surrounding quotes, as in "\"abc\"".
  const char* result;
  // Null means success is expected. Otherwise Check requires a failure with exactly this message
  // and an empty result, and result is not read.
  const char* error = nullptr;
};

// Every expectation about date, time and now relies on the fixed instant below, not on the real
// time.
class CalculTest : public ::testing::Test {
 protected:
  // Wednesday 2026-12-16 14:05:09.250.
  common::TFixedClock clock_{*common::EncodeDateTime({2026, 12, 16, 14, 5, 9, 250})};
  // Declared after clock_, so clock_ is already built when it is passed here and is destroyed only
  // after scoped_.
  common::TScopedClock scoped_{clock_};

  // A new TCalcul for each case, so assignments and freevar calls from one case never reach the
  // next.
  static void Check(const TCase& c) {
    // Labels each failed expectation with its inputs, since all cases of a test share one source
    // line.
    SCOPED_TRACE(std::string("vars [") + c.vars + "] expression [" + c.expression + "]");
    TCalcul calc;
    calc.SetVariables(c.vars);
    calc.SetExpression(c.expression);
    const std::string result = calc.Calculate();
    if (c.error) {
      EXPECT_TRUE(calc.Failed());
      EXPECT_EQ(calc.ErrorText(), c.error);
      // A failed calculation must also give an empty string, not a partial result.
      EXPECT_EQ(result, "");
    } else {
      // Streams the error text so an unexpected failure shows its message.
      EXPECT_FALSE(calc.Failed()) << calc.ErrorText();
      EXPECT_EQ(result, c.result);
    }
  }

  // Uses EXPECT rather than ASSERT inside Check, so every case runs and reports even after an
  // earlier one fails.
  static void CheckAll(std::initializer_list<TCase> cases) {
    for (const TCase& c : cases) Check(c);
  }
};

// Points shown here: a literal keeps its own notation until an operator reformats it ("1e3" stays,
// "1e3 + 0" gives "1000"). A zero or tiny divisor gives 0 rather than an error. div cuts toward
// zero after values near a whole number snap to it (2.9999999 gives 3, 2.9999 gives 2). The sign
// of mod follows the left operand. ^ groups left to right: 2^3^2 is (2^3)^2 = 64. A comma decimal
// in a variable counts as a number in arithmetic but comes back unchanged when returned alone.
TEST_F(CalculTest, ArithmeticAndNumberNotation) {
  CheckAll({
      {"", "1 + 2 * 3", "7"},
      {"", "2 - -3", "5"},
      {"", "7 / 2", "3.5"},
      {"", "1 / 3", "0.333333333333"},
      // Values travel as text, rounded to 12 decimals at each step.
      {"", "1 / 3 * 3", "0.999999999999"},
      {"", "0.1 + 0.2", "0.3"},
      {"", "1.50", "1.50"},
      {"", "1e3", "1e3"},
      {"", "1e3 + 0", "1000"},
      {"", "1.5E-1 * 2", "0.3"},
      {"", "10 ^ 20", "100000000000000000000"},
      {"", "-1e-13 * 1", "0"},
      {"", "+5", "5"},
      {"", "10 / 0", "0"},
      {"", "10 / 0.000000001", "0"},
      {"", "10 div 0", "0"},
      {"", "7 div 2", "3"},
      {"", "-7 div 2", "-3"},
      {"", "2.9999999 div 1", "3"},
      {"", "-2.9999999 div 1", "-3"},
      {"", "2.9999 div 1", "2"},
      {"", "7 mod 3", "1"},
      {"", "-7 mod 3", "-1"},
      {"", "7 MOD (-3)", "1"},
      // A number literal takes a leading minus at the start and after "(".
      {"", "-2^2", "4"},
      {"", "- 2^2", "-4"},
      {"x=3", "x^2", "9"},
      {"x=3", "-x^2", "-9"},
      {"", "2^(-1)", "0.5"},
      {"", "2^3^2", "64"},
      {"", "(1 + 2) * (3 - 5)", "-6"},
      // The unary minus covers the whole term.
      {"a=2\nb=3", "-a*b + 1", "-5"},
      {"x=1,5", "x * 2", "3"},
      {"x=1,5", "x", "1,5"},
      {"x=  5", "x + 1", "6"},
      {"d=30\np=2", "roundup(d * 11 / 60)", "6"},
      // Characters 0 to 13 are blanks; any other unknown one ends the text.
      {"", "1\t+\r\n2", "3"},
      {"", "1 + 2 # 9", "3"},
      {"", "4 : 5", "4"},
      {"", "1 + 2;; ", "3"},
  });
}

// Same-level operators group left to right. Worked example: "1 | 2 * 3" is ("1" | "2") * 3 = 12 *
// 3 = 36.
TEST_F(CalculTest, AllBinaryOperatorsShareOneLevelAboveAddition) {
  CheckAll({
      // a + b = c is a + (b = c).
      {"a=1\nb=2\nc=2", "a + b = c", "2"},
      // x > 5 and y < 3 is ((x > 5) and y) < 3.
      {"x=6\ny=5", "x > 5 and y < 3", "1"},
      {"x=6\ny=5", "(x > 5) and (y < 3)", "0"},
      {"", "2 * 3 = 6", "1"},
      {"", "1 | 2 * 3", "36"},
  });
}

// and and or give 0 or 1. In these cases 0.5 and 0.9 count as false and 2 counts as true. The
// three short-circuit cases use existvar after freevar to show whether the right operand ran.
TEST_F(CalculTest, ComparisonsAsTextsAndAsNumbers) {
  CheckAll({
      // = and <> compare texts exactly.
      {"", "1.0 = 1", "0"},
      {"", "1 <> 2", "1"},
      {"", "\"a\" = \"A\"", "0"},
      {"x=abc", "x = \"abc\"", "1"},
      // The others compare numbers when both sides are numbers, else texts.
      {"", "\"abc\" < \"abd\"", "1"},
      {"", "\"10\" < \"9\"", "0"},
      {"", "\"10\" < \"9x\"", "1"},
      {"", "2 > 10", "0"},
      {"", "3 <= 3", "1"},
      {"", "3 >= 4", "0"},
      {"", "\"b\" >= \"b\"", "1"},
      {"", "\"b\" > \"a\"", "1"},
      {"", "1 and 1", "1"},
      {"", "0.5 and 1", "0"},
      {"", "0 or 2", "1"},
      {"", "0 or 0.9", "0"},
      // The right operand is skipped when the left decides.
      {"x=1", "0 and freevar(\"x\"); existvar(\"x\")", "\"1\""},
      {"x=1", "1 or freevar(\"x\"); existvar(\"x\")", "\"1\""},
      {"x=1", "1 and freevar(\"x\"); existvar(\"x\")", "\"0\""},
  });
}

// like uses % and _ and wildcard uses *, ? and [sets]; both ignore letter case ("ABC" like "a_c").
// A lone "[" that is never closed still matches itself.
TEST_F(CalculTest, LikeAndWildcard) {
  CheckAll({
      {"", "\"abc\" like \"a%\"", "\"1\""},
      {"", "\"ABC\" like \"a_c\"", "\"1\""},
      {"", "\"abc\" like \"a_\"", "\"0\""},
      {"", "\"abc\" like \"%b\"", "\"0\""},
      {"", "\"\" like \"%\"", "\"1\""},
      {"", "\"abc\" wildcard \"A*\"", "\"1\""},
      {"", "\"abc\" wildcard \"a%\"", "\"0\""},
      {"", "\"a%c\" wildcard \"a%c\"", "\"1\""},
      {"", "\"abc\" wildcard \"[a-c]b[xyC]\"", "\"1\""},
      {"", "\"abd\" wildcard \"ab[xyc]\"", "\"0\""},
      {"", "\"xaxbx\" wildcard \"*a*b?\"", "\"1\""},
      {"", "\"a[b\" wildcard \"a[b\"", "\"1\""},
      // Without a quote anywhere the result is a number.
      {"s=\"abc\"\np=\"A%\"", "s like p", "1"},
  });
}

// Positions count from 1. A start below 1 is clamped ("copy" from 0 takes from the first
// character), and copyto includes its end position. char(321) gives "A" because 321 - 256 = 65.
// ascii("") and the other empty results here are not failures. For replace, a fourth argument of 0
// replaces only the first match. The case ("aAa", "a", "b", 1, 0) gives "bAb", so with these
// arguments the uppercase A is left alone. A sixth argument changes nothing.
TEST_F(CalculTest, TextFunctions) {
  CheckAll({
      {"", "\"a\" || \"b\" | \"c\"", "\"abc\""},
      {"", "\"say \"\"hi\"\"\"", "\"say \"hi\"\""},
      {"", "length(\"abc\")", "3"},
      {"", "length(\"a,b\")", "3"},
      {"", "string(12)", "\"12\""},
      {"", "trim(\"  a b \t\")", "\"a b\""},
      {"", "trimleft(\"  a \")", "\"a \""},
      {"", "trimright(\"  a \")", "\"  a\""},
      {"", "upper(\"abC1\")", "\"ABC1\""},
      {"", "lower(\"ABc1\")", "\"abc1\""},
      {"", "char(65)", "\"A\""},
      {"", "char(321)", "\"A\""},
      {"", "ascii(\"A\")", "65"},
      {"", "ascii(\"\")", ""},
      {"", "numeric(\" 1 234,5 \") + 1", "1235.5"},
      {"", "copy(\"abcdef\", 2, 3)", "\"bcd\""},
      {"", "copy(\"abcdef\", 1 + 1, 2 * 2)", "\"bcde\""},
      {"", "copy(\"abcdef\", 4)", "\"def\""},
      {"", "copy(\"abcdef\", 0, 2)", "\"ab\""},
      {"", "copy(\"abcdef\", 2, 0)", "\"\""},
      {"", "copy(\"abc\", 5)", "\"\""},
      {"", "copy(copy(\"abcdef\", 2, 4), 2, 2)", "\"cd\""},
      {"", "copyto(\"abcdef\", 2, 4)", "\"bcd\""},
      {"", "copyto(\"abcdef\", 4)", "\"def\""},
      {"", "copyto(\"abcdef\", 0, 2)", "\"abc\""},
      {"", "copyto(\"abcdef\", 3, 2)", "\"\""},
      {"", "pos(\"c\", \"abc\")", "3"},
      {"", "pos(\"x\", \"abc\")", "0"},
      {"", "pos(\"\", \"abc\")", "0"},
      {"", "delete(\"abcdef\", 2, 3)", "\"aef\""},
      {"", "delete(\"abcdef\", 3)", "\"ab\""},
      {"", "delete(\"abc\", 0, 1)", "\"abc\""},
      {"", "delete(\"abc\", 4, 1)", "\"abc\""},
      {"", "insert(\"abc\", \"X\", 2)", "\"aXbc\""},
      {"", "insert(\"abc\", \"X\", 9)", "\"abcX\""},
      {"", "insert(\"abc\", \"X\", -1)", "\"Xabc\""},
      {"", "insert(\"\", \"X\", 5)", "\"X\""},
      {"", "replace(\"aAa\", \"a\", \"b\")", "\"bbb\""},
      {"", "replace(\"aAa\", \"a\", \"b\", 0)", "\"bAa\""},
      {"", "replace(\"aAa\", \"a\", \"b\", 1, 0)", "\"bAb\""},
      {"", "replace(\"aaa\", \"a\", \"b\", 1, 1, \"more\")", "\"bbb\""},
      {"", "replace(\"abc\", \"\", \"x\")", "\"abc\""},
      // iff( chooses the second argument only for exactly 1 and is text.
      {"", "iff(1, 5, 6)", "\"5\""},
      {"", "iff(2, 5, 6)", "\"6\""},
      {"", "iff(0.9999999, 5, 6)", "\"5\""},
      {"x=1", "existvar(\"X\")", "1"},
      {"x=1", "existvar(\"y\")", "0"},
      {"x=1", "freevar(\"x\") + existvar(\"x\")", "1"},
      {"", "freevar(\"x\")", "0"},
  });
}

// Values this close to zero count as zero (sign(0.00000001) is 0), and roundup rounds toward plus
// infinity. Rounding at each step explains the two pi values: arctg(1) is 0.785398163397, and
// times 4 that is 3.141592653588.
TEST_F(CalculTest, MathFunctions) {
  CheckAll({
      {"", "abs(-2.5)", "2.5"},
      {"", "sign(-0.5)", "-1"},
      {"", "sign(0.00000001)", "0"},
      {"", "sign(3)", "1"},
      {"", "sqrt(16)", "4"},
      {"", "ln(1)", "0"},
      {"", "exp(0)", "1"},
      {"", "sin(0) + cos(0)", "1"},
      {"", "tg(0)", "0"},
      {"", "ctg(0)", "0"},
      {"", "ctg(1)", "0.642092615934"},
      {"", "arcsin(1) * 2", "3.14159265359"},
      {"", "arccos(1)", "0"},
      {"", "arctg(1) * 4", "3.141592653588"},
      {"", "arcctg(0) * 2", "3.14159265359"},
      {"", "sh(0) + ch(0)", "1"},
      {"", "th(1)", "0.761594155956"},
      {"", "cth(1)", "1.313035285499"},
      {"", "heaviside(0) + h(-1)", "1"},
      {"", "frac(-2.75)", "-0.75"},
      {"", "trunc(-2.75)", "-2"},
      {"", "roundup(2.0000001)", "3"},
      {"", "roundup(-2.5)", "-2"},
      {"", "not(0.5) + not(1)", "1"},
      {"", "logic(1.5) + logic(0.5)", "1"},
  });
}

// Out-of-range bases are mapped: base 99 writes base 16 and base 1 writes base 2. basenum gives an
// empty result without failing for "0" and for a bad digit in base 16, yet "9" in base 2 gives 9.
TEST_F(CalculTest, BasesAndAggregates) {
  CheckAll({
      {"", "numbase(255, 16)", "\"FF\""},
      {"", "numbase(5, 2)", "\"101\""},
      {"", "numbase(255, 99)", "\"FF\""},
      {"", "numbase(8, 1)", "\"1000\""},
      {"", "numbase(0, 10)", "\"0\""},
      {"", "basenum(\"ff\", 16)", "255"},
      {"", "basenum(\"00Ff\", 16)", "255"},
      {"", "basenum(\"101\", 2)", "5"},
      {"", "basenum(\"9\", 2)", "9"},
      {"", "basenum(\"0\", 16)", ""},
      {"", "basenum(\"1g\", 16)", ""},
      {"", "maxval(3, 7, 5)", "7"},
      {"", "minval(3, -7, 5)", "-7"},
      {"", "sumval(1, 2, 3.5)", "6.5"},
      {"", "avgval(1, 2)", "1.5"},
      {"", "maxval(4)", "4"},
      // Aggregates take every argument, fixed functions at most five.
      {"", "sumval(1, 1, 1, 1, 1, 1, 1)", "7"},
      {"", "maxval(1, iff(1, 5, 6), 2)", "5"},
  });
}

// A stamp counts days from 1899/12/30, and the time is the day fraction: 2004/03/15 12:00 is
// 38061.5. An overflowing month or day rolls on, so 2004/13/01 is 2005/01/01 (37987 + 366 = 38353)
// and 2004/02/30 is March 1 (38047). weekday counts Monday as 1 and Sunday as 7. hour, minute and
// sec are not zero-padded, which gives "1459" for 14:05:09. Stamps or years out of range fail.
TEST_F(CalculTest, DateTimeTextsAndStamps) {
  CheckAll({
      {"", "date", "\"2026/12/16\""},
      {"", "time", "\"14:05:09.250\""},
      {"", "now", "\"2026/12/16 14:05:09.250\""},
      {"", "strtostamp(now)", "46372.586912615741"},
      {"", "strtostamp(\"2004/03/15\")", "38061"},
      {"", "strtostamp(\"2004/03/15 12:00\")", "38061.5"},
      {"", "strtostamp(\" 2004 / 03 / 15  10 : 30 \")", "38061.4375"},
      {"", "strtostamp(\"1899/12/30\")", "0"},
      {"", "strtostamp(\"1899/12/29 06:00\")", "-1.25"},
      {"", "strtostamp(\"2004/13/01\")", "38353"},
      {"", "strtostamp(\"2004/0/10\")", "37965"},
      {"", "strtostamp(\"2004/02/30\")", "38047"},
      {"", "strtostamp(\"2004/60\")", "38046"},
      {"", "strtostamp(\"2004\")", "37987"},
      {"", "strtostamp(\"abc\")", "0"},
      {"", "strtostamp(\"0/5/5\")", "-693593"},
      {"", "strtostamp(\"12:30\")", "0.520833333333"},
      {"", "strtostamp(\"25:00\")", "1.041666666667"},
      {"", "stamptotimestr(strtostamp(\"0:0:90\"))", "\"00:01:30.000\""},
      {"", "stamptotimestr(strtostamp(\"0:0:1.500\"))", "\"00:00:01.500\""},
      {"", "year(now) | month(now) | day(now)", "\"20261216\""},
      {"", "hour(now) | minute(now) | sec(now)", "\"1459\""},
      {"", "weekday(now)", "3"},
      {"", "weekday(\"2004/03/15\")", "1"},
      {"", "weekday(\"2004/03/14\")", "7"},
      {"", "stamptodatestr(38061.5)", "\"2004/03/15\""},
      {"", "stamptotimestr(38061.5)", "\"12:00:00.000\""},
      {"", "stamptostr(-1.25)", "\"1899/12/29 06:00:00.000\""},
      {"", "lastday(strtostamp(\"2004/02/10\"))", "29"},
      {"", "lastday(strtostamp(\"2003/02/10\"))", "28"},
      {"", "lastday(strtostamp(\"2003/12/31 23:00\"))", "31"},
      {"", "lastday(strtostamp(\"1/1/1\"))", "0"},
      {"", "stamptostr(1e9)", nullptr, "invalid formule"},
      {"", "strtostamp(\"10000/1/1\")", nullptr, "invalid formule"},
      {"", "lastday(-800000)", nullptr, "invalid formule"},
  });
}

// ":=" assigns and yields the value, and ";" separates statements, the last giving the result.
// ":=" must follow the name directly: "a :=2" reads a as a variable. eval accepts its text wrapped
// in [ ]. eval of a bad formula gives an empty result without failing the outer one, and its
// assignments (q) stay out of the outer variables.
TEST_F(CalculTest, AssignmentsAndEval) {
  CheckAll({
      {"", "a:=2; b:=a*3; b", "6"},
      {"", "x:=5", "5"},
      {"x=1", "x:=x+1; x", "2"},
      {"", "s:=\"a;b\"; s", "\"a;b\""},
      {"", "s:=\"x\" | 1; length(s)", "\"2\""},
      // A failing formula leaves the variable empty and the outer evaluation
      // going.
      {"", "a:=1+; 5", "5"},
      {"", "a:=1+; length(a)", "0"},
      {"", "eval(\"1+2\")", "3"},
      {"", "eval(\" [2*3] \")", "6"},
      {"", "eval(\"\"\"a\"\" | 1\")", "\"a1\""},
      {"", "eval(\"eval(\"\"1+1\"\")\")", "2"},
      {"x=4", "eval(\"x*2\")", "8"},
      {"", "eval(\"1+\")", ""},
      {"", "eval(\"q:=1\"); existvar(\"q\")", "\"0\""},
      {"", "a :=2; b", nullptr, "Unknown variable:a"},
  });
}

// Assignments are kept as "name=value" lines, text values with their quotes. freevar removes the
// line. Variables set by assignments survive later SetExpression calls but not SetVariables, which
// replaces the whole list: t is unknown after it.
TEST_F(CalculTest, AssignmentsStayInTheVariableList) {
  TCalcul calc;
  calc.SetVariables("x=1\r\ny=2\rz=3\nw=4");
  calc.SetExpression("x + y + z + w");
  EXPECT_EQ(calc.Calculate(), "10");
  calc.SetExpression("t:=\"ab\"; n:=7; freevar(\"w\")");
  EXPECT_EQ(calc.Calculate(), "\"1\"");
  calc.SetExpression("t | n");
  EXPECT_EQ(calc.Calculate(), "\"ab7\"");
  const auto& vars = calc.Variables();
  EXPECT_EQ(std::count(vars.begin(), vars.end(), "t=\"ab\""), 1);
  EXPECT_EQ(std::count(vars.begin(), vars.end(), "n=7"), 1);
  EXPECT_EQ(std::count(vars.begin(), vars.end(), "w=4"), 0);
  // The predefined variables are replaced, not added again.
  EXPECT_EQ(std::count_if(vars.begin(), vars.end(),
                          [](const std::string& line) { return line.starts_with("now="); }),
            1);
  EXPECT_TRUE(std::none_of(vars.begin(), vars.end(),
                           [](const std::string& line) { return line.starts_with("@@"); }));
  calc.SetVariables("");
  calc.SetExpression("t");
  calc.Calculate();
  EXPECT_EQ(calc.ErrorText(), "Unknown variable:t");
}

// The kind follows the value actually returned. pos of two texts is a number, iff is always text,
// and eval and ";" take the kind of their last value.
TEST_F(CalculTest, ResultKind) {
  struct {
    const char* expression;
    TResultKind kind;
  } cases[] = {
      {"1 + 1", TResultKind::Number},  {"\"a\"", TResultKind::Text},
      {"pos(\"a\", \"a\")", TResultKind::Number}, {"iff(1, 2, 3)", TResultKind::Text},
      {"eval(\"1\")", TResultKind::Number}, {"eval(\"\"\"x\"\"\")", TResultKind::Text},
      {"5; \"a\"", TResultKind::Text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    TCalcul calc;
    calc.SetExpression(c.expression);
    calc.Calculate();
    EXPECT_FALSE(calc.Failed());
    EXPECT_EQ(calc.ResultKind(), c.kind);
  }
}

// A minus is a literal sign only at the start or after "(", so "2 * -3" lacks an operand. A space
// between a function name and "(" is refused. "Invalid values" comes for a ^ followed by "(1+1)"
// or a bare "-1", although "2^(-1)" is accepted.
TEST_F(CalculTest, ErrorMessages) {
  CheckAll({
      {"", "10 mod 0", nullptr, "invalid formule"},
      {"", "sqrt(-1)", nullptr, "invalid formule"},
      {"", "ln(0)", nullptr, "invalid formule"},
      {"", "exp(1000)", nullptr, "invalid formule"},
      {"", "cth(0)", nullptr, "invalid formule"},
      {"", "-8^0.5", nullptr, "invalid formule"},
      {"", "1e999 + 1", nullptr, "invalid formule"},
      {"", "1e19 div 2", nullptr, "invalid formule"},
      // A comma outside every function call.
      {"", "(1, 2)", nullptr, "invalid formule"},
      {"", "abs(1, 2)", nullptr, "invalid formule"},
      {"", "(1 + 2", nullptr, "Invalid formula (..)"},
      {"", "1 + 2)", nullptr, "Invalid formula (..)"},
      {"", "1, 2", nullptr, "Invalid formula (..)"},
      {"", "2 * -3", nullptr, "? operand "},
      {"", "1 +", nullptr, "? operand "},
      {"", "abs()", nullptr, "? operand "},
      {"", "", nullptr, "? operand "},
      {"", "2^(1+1)", nullptr, "Invalid values"},
      {"", "2^-1", nullptr, "Invalid values"},
      {"", "2 x", nullptr, "Invalid expression"},
      {"", "abs (1)", nullptr, "Invalid expression"},
      {"", "1. + 2", nullptr, "Wrong number in 1. + 2"},
      {"", "copy(\"a\", 1e+)", nullptr, "Wrong number in copy(\"a\", 1e+)"},
      {"", "\"abc", nullptr, "String value end error"},
      {"", "Foo(1)", nullptr, "Invalid function Foo(...)"},
      {"", "duration", nullptr, "Unknown variable:duration"},
      {"", "\"x\" + 1", nullptr, "Error, convert to numeric value:x"},
      {"x=", "x * 2", nullptr, "Error, convert to numeric value:"},
      {"", "numeric(\"1x\")", nullptr, "Error, convert to numeric value:1x"},
      {"", "copy(\"abc\")", nullptr, "Not enough params"},
      {"", "iff(1, 2)", nullptr, "Not enough params"},
      {"", "maxval(\"[!!!]\")", nullptr, "Error, not enough params"},
      // The first error wins: operands in evaluation order ("/" takes its
      // right operand first), parse errors before any evaluation.
      {"", "a * b", nullptr, "Unknown variable:a"},
      {"", "a / b", nullptr, "Unknown variable:b"},
      {"", "\"x\" * y", nullptr, "Unknown variable:y"},
      {"", "y + 1.", nullptr, "Wrong number in y + 1."},
  });
}

// The nesting limit falls between 200 levels (accepted) and 5000 (refused). The doubling case
// would reach 8 × 2^40 characters, about 8.8e12, if it were not stopped. Self-referring eval and
// long chains fail with the general message rather than crashing. A chain of assignments is still
// accepted.
TEST_F(CalculTest, RunawayTextsAreRefused) {
  const std::string deep = std::string(5000, '(') + "1" + std::string(5000, ')');
  const std::string nested = std::string(200, '(') + "1" + std::string(200, ')');
  std::string chain = "1";
  for (int i = 0; i < 5000; ++i) chain += "+1";
  // Each level compares both sides twice: exponential without a work limit.
  std::string texts = "\"a\"";
  for (int i = 0; i < 60; ++i) texts += " < \"a\"";
  // Each step doubles the text.
  std::string doubling = "s:=\"abcdefgh\"";
  for (int i = 0; i < 40; ++i) doubling += "; s:=s|s";
  CheckAll({
      {"", nested.c_str(), "1"},
      {"", deep.c_str(), nullptr, "invalid formule"},
      {"", chain.c_str(), nullptr, "invalid formule"},
      {"s=\"eval(s)\"", "eval(s)", nullptr, "invalid formule"},
      {"", "a:=b:=c:=d:=1; a", "1"},
      {"", texts.c_str(), nullptr, "invalid formule"},
      {"", doubling.c_str(), nullptr, "invalid formule"},
  });
}

// What one evaluation leaves behind.
struct TOutcome {
  // Defaulted == compares every field, so one EXPECT_EQ checks result, failure flag, message, kind
  // and variable list together.
  std::string result;
  bool failed = false;
  std::string error;
  TResultKind kind = TResultKind::None;
  std::vector<std::string> variables;
  bool operator==(const TOutcome&) const = default;
};

// Calculate runs first, because the other getters report the state of the last calculation.
TOutcome Outcome(TCalcul& calc) {
  TOutcome outcome;
  outcome.result = calc.Calculate();
  outcome.failed = calc.Failed();
  outcome.error = calc.ErrorText();
  outcome.kind = calc.ResultKind();
  outcome.variables = calc.Variables();
  return outcome;
}

// A formula compiled once and evaluated again and again (by one calculator,
// or shared by two) gives what a fresh parse of its text gives each time:
// results, errors, result kinds and the variable list, whatever the
// variables of each evaluation.
TEST_F(CalculTest, ACompiledFormulaEvaluatesAsAFreshParse) {
  // Deep enough to exercise the depth limit: whatever a fresh parse gives for it, success or
  // refusal, the compiled form must give too.
  const std::string deep = std::string(1200, '(') + "1" + std::string(1200, ')');
  const std::string formulas[] = {
      "roundup(x * 11 / 60)",
      "iff(x > 1, copy(\"abcdef\", x, 2), maxval(1, x, 3))",
      "a:=x*2; b:=a+1; b | \"!\"",
      "a:=1; 2 x",
      "a:=1; (1",
      "eval(\"x+1\"); existvar(\"x\"); freevar(\"x\")",
      "\"abc\" < y",
      "sumval(x, 2, 3) / avgval(x, 1)",
      "maxval(\"[!!!]\")",
      "x mod (x - x)",
      "y | date | time",
      "1. + x",
      "\"abc",
      "Foo(x)",
      "pos(\"c\", y) + length(y)",
      "numbase(x * 51, 16) | basenum(\"ff\", 16)",
      "eval(z)",
      deep,
  };
  // z is a formula of number, then of text kind.
  const char* variableSets[] = {"x=1\r\ny=\"bcd\"\r\nz=\"x*2\"", "x=5\r\ny=\"t\"\r\nz=\"\"\"q\"\"\"", "",
                                "x=2,5\r\ny="};
  // reused parses once by SetExpression and keeps its formula across every variable set. first and
  // second share a single compiled formula and take turns with it.
  for (const std::string& text : formulas) {
    SCOPED_TRACE(text.substr(0, 60));
    TCalcul reused;
    reused.SetExpression(text);
    // Shared as const, so each calculator keeps its own evaluation state. Taking turns between
    // first and second shows that no state carries from one run to the next through the formula.
    const std::shared_ptr<const TCalculFormula> shared = TCalculFormula::Compile(text);
    TCalcul first;
    TCalcul second;
    first.SetFormula(shared);
    second.SetFormula(shared);
    for (const char* variables : variableSets) {
      SCOPED_TRACE(variables);
      // A new calculator for each variable set gives the expected outcome, with no state left from
      // earlier runs.
      TCalcul fresh;
      fresh.SetVariables(variables);
      fresh.SetExpression(text);
      const TOutcome expected = Outcome(fresh);
      // Each calculator gets the new variables, so assignments from its previous run do not leak
      // into this comparison.
      for (TCalcul* calc : {&reused, &first, &second}) {
        calc->SetVariables(variables);
        EXPECT_EQ(Outcome(*calc), expected) << expected.result << " " << expected.error;
      }
    }
  }
}

// SetFormula also replaces the expression text, as Expression() shows. After a failed expression,
// a new valid one clears Failed.
TEST_F(CalculTest, ANewExpressionReplacesTheCompiledOne) {
  TCalcul calc;
  calc.SetVariables("x=3");
  calc.SetExpression("x * 2");
  EXPECT_EQ(calc.Calculate(), "6");
  calc.SetExpression("x + 2");
  EXPECT_EQ(calc.Calculate(), "5");
  calc.SetFormula(TCalculFormula::Compile("x - 2"));
  EXPECT_EQ(calc.Expression(), "x - 2");
  EXPECT_EQ(calc.Calculate(), "1");
  // The same text again keeps the formula; another text does not.
  calc.SetExpression("x - 2");
  EXPECT_EQ(calc.Calculate(), "1");
  calc.SetExpression("x +");
  EXPECT_EQ(calc.Calculate(), "");
  EXPECT_EQ(calc.ErrorText(), "? operand ");
  calc.SetExpression("x * 2");
  EXPECT_EQ(calc.Calculate(), "6");
  EXPECT_FALSE(calc.Failed());
}

// ReadNumber returns something testable as false on rejection. It accepts a comma decimal,
// surrounding blanks and a leading dot. Underflow to 0 is accepted while overflow is refused, and
// a sign separated by a blank is refused. FormatNumber writes -0.0 as "0" and rounds to 12
// decimals.
TEST_F(CalculTest, NumberNotationHelpers) {
  EXPECT_EQ(TCalcul::ReadNumber(" 1,5 "), 1.5);
  EXPECT_EQ(TCalcul::ReadNumber("-2e2"), -200);
  EXPECT_EQ(TCalcul::ReadNumber(".5"), 0.5);
  EXPECT_EQ(TCalcul::ReadNumber("1e-400"), 0);
  EXPECT_FALSE(TCalcul::ReadNumber(""));
  EXPECT_FALSE(TCalcul::ReadNumber("1.2.3"));
  EXPECT_FALSE(TCalcul::ReadNumber("1e"));
  EXPECT_FALSE(TCalcul::ReadNumber("- 1"));
  EXPECT_FALSE(TCalcul::ReadNumber("1e999"));
  EXPECT_EQ(TCalcul::FormatNumber(2.5), "2.5");
  EXPECT_EQ(TCalcul::FormatNumber(10), "10");
  EXPECT_EQ(TCalcul::FormatNumber(-0.0), "0");
  EXPECT_EQ(TCalcul::FormatNumber(-1.0 / 3), "-0.333333333333");
}

}  // namespace
}  // namespace tariff
