// The twelve standard operators and the factory of an expression equipped with them.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "expr/evalops.h"

#include "expr/typecvt.h"
#include "platform/errors.h"

namespace eval_operands {

// Converts an operand text to a number for +, -, * and /: the empty text is 0, a float text is its
// value, and a quoted string constant goes through the string-to-float conversion; anything else
// raises the arithmetic typecast error.
long double Arithmetic(const std::string& text) {
  if (text.empty()) return 0;
  bool valid;
  const long double value = FloatTextValue(text, valid);
  if (valid) return value;
  // The conversion's own exception is swallowed, so a string constant that is not a number raises
  // the same arithmetic typecast error as any other bad operand.
  if (IsStringConstant(text)) {
    try {
      return TextToFloat(ConvertValue(text, vtString, vtFloat));
    } catch (const Exception&) {
    }
  }
  throw EConvertError(kArithmeticTypecast);
}

// Converts an operand text to a truth value: empty is false, and an integer text is true only when
// above zero ("2" is true, "0" and "-1" false). Otherwise a number, given or parsed, goes through
// FloatToBool. Every failure surfaces as the logic typecast error.
bool Logic(const std::string& text, const long double* number) {
  if (text.empty()) return false;
  std::int32_t integer = 0;
  if (TryTextToInt(text, integer)) return integer > 0;
  long double value;
  // A caller that already holds the operand's number passes it here, and then the string-constant
  // branch is never taken, even for quoted text.
  if (number) {
    value = *number;
  } else if (IsStringConstant(text)) {
    try {
      return TextToBool(ConvertValue(text, vtString, vtBoolean));
    } catch (const Exception&) {
      throw EConvertError(kLogicTypecast);
    }
  } else if (!TryTextToFloat(text, value)) {
    throw EConvertError(kLogicTypecast);
  }
  try {
    return FloatToBool(value);
  } catch (const Exception&) {
    throw EConvertError(kLogicTypecast);
  }
}

}  // namespace eval_operands

namespace {

using eval_operands::Arithmetic;
using eval_operands::Logic;

// Reads both operands, left first, and writes what the operator's rule computes from them.
template <long double (*Rule)(long double, long double)>
void WriteComputed(const std::string& left, const std::string& right, std::string& result) {
  // The left operand is converted before the right, and Rule only runs once both are numbers; an
  // error from either conversion ends the evaluation with Result unchanged.
  const long double a = Arithmetic(left);
  const long double b = Arithmetic(right);
  FloatToValueText(Rule(a, b), result);
}

// Result is replaced by the single character "1" or "0", which Logic reads back through its
// integer test as true and false.
void WriteBool(bool value, std::string& result) {
  result.assign(1, value ? '1' : '0');
}

// A comparison's operands in number mode: the left one must be a float text, the right one a
// float text, the empty text (0) or a string constant; "Invalid type cast." otherwise.
long double CompareLeft(const std::string& left) {
  bool valid;
  const long double a = FloatTextValue(left, valid);
  if (!valid) throw EConvertError(kLogicTypecast);
  return a;
}

long double CompareRight(const std::string& right) {
  // An empty right operand counts as 0: left "3" with right "" under ">" gives 3 > 0, written as
  // "1".
  if (right.empty()) return 0;
  bool valid;
  const long double b = FloatTextValue(right, valid);
  if (valid) return b;
  if (!IsStringConstant(right)) throw EConvertError(kLogicTypecast);
  try {
    return TextToFloat(ConvertValue(right, vtString, vtFloat));
  } catch (const Exception&) {
    throw EConvertError(kLogicTypecast);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Arithmetic

TPlusOperator::TPlusOperator(TEvalExpression* Expression)
    : TEvalOperator(Expression, "+", true, true, 3) {}
void TPlusOperator::EvaluateBinary(const std::string& Left, const std::string& Right,
                                   std::string& Result) {
  WriteComputed<&TPlusOperator::Compute>(Left, Right, Result);
}
void TPlusOperator::EvaluateUnary(const std::string& Value, std::string& Result) {
  // The unary forms evaluate as 0 on the left of the binary rule: "-5" computes 0 - 5, and "+x"
  // still requires x to convert as an arithmetic operand.
  EvaluateBinary("0", Value, Result);
}

TMinusOperator::TMinusOperator(TEvalExpression* Expression)
    : TEvalOperator(Expression, "-", true, true, 3) {}
void TMinusOperator::EvaluateBinary(const std::string& Left, const std::string& Right,
                                    std::string& Result) {
  WriteComputed<&TMinusOperator::Compute>(Left, Right, Result);
}
void TMinusOperator::EvaluateUnary(const std::string& Value, std::string& Result) {
  EvaluateBinary("0", Value, Result);
}

TMultiplyOperator::TMultiplyOperator(TEvalExpression* Expression)
    : TEvalOperator(Expression, "*", true, false, 4) {}
void TMultiplyOperator::EvaluateBinary(const std::string& Left, const std::string& Right,
                                       std::string& Result) {
  WriteComputed<&TMultiplyOperator::Compute>(Left, Right, Result);
}
// The unary slots of "*" and "/", never called by the parser, answer "0".
void TMultiplyOperator::EvaluateUnary(const std::string&, std::string& Result) {
  WriteBool(false, Result);
}

TDivideOperator::TDivideOperator(TEvalExpression* Expression)
    : TEvalOperator(Expression, "/", true, false, 4) {}
void TDivideOperator::EvaluateBinary(const std::string& Left, const std::string& Right,
                                     std::string& Result) {
  WriteComputed<&TDivideOperator::Compute>(Left, Right, Result);
}
void TDivideOperator::EvaluateUnary(const std::string&, std::string& Result) {
  WriteBool(false, Result);
}

// ---------------------------------------------------------------------------------------------
// Logic

TNotOperator::TNotOperator(TEvalExpression* Expression)
    : TEvalOperator(Expression, "~", false, true, 6) {}
// "~" is only used in its unary form here; this binary slot writes nothing and leaves Result as it
// was.
void TNotOperator::EvaluateBinary(const std::string&, const std::string&, std::string&) {}
void TNotOperator::EvaluateUnary(const std::string& Value, std::string& Result) {
  WriteBool(Compute(Logic(Value)), Result);
}

TAndOperator::TAndOperator(TEvalExpression* Expression)
    : TEvalOperator(Expression, "&", true, false, 1) {}
void TAndOperator::EvaluateBinary(const std::string& Left, const std::string& Right,
                                  std::string& Result) {
  // Both operands are converted before Compute combines them, so nothing is short-circuited: a
  // right operand that is not a truth value raises even when the left one is false.
  const bool a = Logic(Left);
  const bool b = Logic(Right);
  WriteBool(Compute(a, b), Result);
}
void TAndOperator::EvaluateUnary(const std::string&, std::string&) {}

TOrOperator::TOrOperator(TEvalExpression* Expression)
    : TEvalOperator(Expression, "|", true, false, 0) {}
void TOrOperator::EvaluateBinary(const std::string& Left, const std::string& Right,
                                 std::string& Result) {
  // As for "&": an invalid right operand raises even when the left one is already true.
  const bool a = Logic(Left);
  const bool b = Logic(Right);
  WriteBool(Compute(a, b), Result);
}
void TOrOperator::EvaluateUnary(const std::string&, std::string&) {}

// ---------------------------------------------------------------------------------------------
// Comparisons

TCompareOperator::TCompareOperator(TEvalExpression* Expression, std::string Name)
    : TEvalOperator(Expression, std::move(Name), true, false, 2) {}

void TCompareOperator::EvaluateBinary(const std::string& Left, const std::string& Right,
                                      std::string& Result) {
  WriteBool(Compared(Left, Right), Result);
}

// An empty or quoted left operand selects string mode. The left is unquoted, and the right is
// unquoted only when it is also a string constant; otherwise its raw text is used. So a quoted 10
// against 9 compares the text "10" with "9". Any other left operand selects number mode, where the
// left must be a float text.
bool TCompareOperator::Compared(const std::string& Left, const std::string& Right) {
  if (Left.empty() || IsStringConstant(Left)) {
    const std::string a = UnquoteString(Left);
    if (!IsStringConstant(Right)) return CompareStrings(a, Right);
    return CompareStrings(a, UnquoteString(Right));
  }
  const long double a = CompareLeft(Left);
  return CompareNumbers(a, CompareRight(Right));
}
void TCompareOperator::EvaluateUnary(const std::string&, std::string&) {}

TMoreOperator::TMoreOperator(TEvalExpression* Expression) : TCompareOperator(Expression, ">") {}
bool TMoreOperator::CompareStrings(const std::string& A, const std::string& B) {
  // Strings are ordered by std::string's comparison, character by character, so "10" < "9" and "B"
  // < "a".
  return A > B;
}
bool TMoreOperator::CompareNumbers(long double A, long double B) {
  return A > B;
}

TLessOperator::TLessOperator(TEvalExpression* Expression) : TCompareOperator(Expression, "<") {}
bool TLessOperator::CompareStrings(const std::string& A, const std::string& B) {
  return A < B;
}
bool TLessOperator::CompareNumbers(long double A, long double B) {
  return A < B;
}

TEqualOperator::TEqualOperator(TEvalExpression* Expression) : TCompareOperator(Expression, "=") {}
bool TEqualOperator::CompareStrings(const std::string& A, const std::string& B) {
  return A == B;
}
bool TEqualOperator::CompareNumbers(long double A, long double B) {
  // Number equality is exact on long double, with no tolerance: values that differ in their last
  // bit compare unequal.
  return A == B;
}

TMoreOrEqualOperator::TMoreOrEqualOperator(TEvalExpression* Expression)
    : TCompareOperator(Expression, ">=") {}
bool TMoreOrEqualOperator::CompareStrings(const std::string& A, const std::string& B) {
  return A >= B;
}
bool TMoreOrEqualOperator::CompareNumbers(long double A, long double B) {
  return A >= B;
}

TLessOrEqualOperator::TLessOrEqualOperator(TEvalExpression* Expression)
    : TCompareOperator(Expression, "<=") {}
bool TLessOrEqualOperator::CompareStrings(const std::string& A, const std::string& B) {
  return A <= B;
}
bool TLessOrEqualOperator::CompareNumbers(long double A, long double B) {
  return A <= B;
}

// Each operator receives the raw pointer of the expression it is added to. The pointer stays valid
// after the return, since returning the unique_ptr moves the pointer, not the object.
std::unique_ptr<TEvalExpression> CreateStandardExpression() {
  auto expression = std::make_unique<TEvalExpression>();
  TEvalExpression* e = expression.get();
  expression->AddOperator(std::make_unique<TPlusOperator>(e));
  expression->AddOperator(std::make_unique<TMinusOperator>(e));
  expression->AddOperator(std::make_unique<TMultiplyOperator>(e));
  expression->AddOperator(std::make_unique<TDivideOperator>(e));
  expression->AddOperator(std::make_unique<TNotOperator>(e));
  expression->AddOperator(std::make_unique<TAndOperator>(e));
  expression->AddOperator(std::make_unique<TOrOperator>(e));
  expression->AddOperator(std::make_unique<TMoreOperator>(e));
  expression->AddOperator(std::make_unique<TLessOperator>(e));
  expression->AddOperator(std::make_unique<TEqualOperator>(e));
  expression->AddOperator(std::make_unique<TMoreOrEqualOperator>(e));
  expression->AddOperator(std::make_unique<TLessOrEqualOperator>(e));
  return expression;
}
