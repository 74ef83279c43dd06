#pragma once

// The operators of the expression language: the abstract operator, the twelve standard ones and
// the factory of an expression equipped with them.
//
// Each standard operator's rule stands once, in its class: the static Compute of an arithmetic
// or logic operator says what it computes from its operands' numbers or truth values and what it
// raises; a comparison's CompareNumbers, CompareStrings and TCompareOperator::Compared say what it
// answers. The text forms read their operands (eval_operands), apply the rule and write the
// result; the runner's number path (expr/evalprogram.h) applies the same rules to the numbers it
// carries and reads any operand text the same way.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "expr/eval.h"
#include "expr/typecvt.h"
#include "platform/errors.h"

// Messages of the standard operators: arithmetic operands, logic and comparison operands.
inline constexpr const char* kArithmeticTypecast = kInvalidTypecast;
inline constexpr const char* kLogicTypecast = "Invalid type cast.";

// An operator of the language. Created and owned by the expression's operator list.
class TEvalOperator {
 public:
  explicit TEvalOperator(TEvalExpression* Expression) : Expression(Expression) {}
  virtual ~TEvalOperator() = default;
  TEvalOperator(const TEvalOperator&) = delete;
  TEvalOperator& operator=(const TEvalOperator&) = delete;

  // Result arrives empty.
  virtual void EvaluateBinary(const std::string& Left, const std::string& Right,
                              std::string& Result) = 0;
  virtual void EvaluateUnary(const std::string& Value, std::string& Result) = 0;

  TEvalExpression* Expression;  // not owned
  std::string Name;             // the symbol, matched exactly
  bool Binary = false;          // may stand between two operands
  bool Unary = false;           // may stand before one operand
  std::int32_t Priority = 0;    // the lower, the more loosely the operator binds

 protected:
  // For descendants that fix their shape at construction.
  TEvalOperator(TEvalExpression* Expression, std::string Name, bool Binary, bool Unary,
                std::int32_t Priority)
      : Expression(Expression),
        Name(std::move(Name)),
        Binary(Binary),
        Unary(Unary),
        Priority(Priority) {}
};

class TPlusOperator : public TEvalOperator {
 public:
  explicit TPlusOperator(TEvalExpression* Expression);
  void EvaluateBinary(const std::string& Left, const std::string& Right,
                      std::string& Result) override;
  void EvaluateUnary(const std::string& Value, std::string& Result) override;
  // Left + Right; the unary form is 0 + Value.
  static long double Compute(long double Left, long double Right);
};

class TMinusOperator : public TEvalOperator {
 public:
  explicit TMinusOperator(TEvalExpression* Expression);
  void EvaluateBinary(const std::string& Left, const std::string& Right,
                      std::string& Result) override;
  void EvaluateUnary(const std::string& Value, std::string& Result) override;
  // Left - Right; the unary form is 0 - Value.
  static long double Compute(long double Left, long double Right);
};

class TMultiplyOperator : public TEvalOperator {
 public:
  explicit TMultiplyOperator(TEvalExpression* Expression);
  void EvaluateBinary(const std::string& Left, const std::string& Right,
                      std::string& Result) override;
  void EvaluateUnary(const std::string& Value, std::string& Result) override;
  // Left * Right.
  static long double Compute(long double Left, long double Right);
};

class TDivideOperator : public TEvalOperator {
 public:
  explicit TDivideOperator(TEvalExpression* Expression);
  void EvaluateBinary(const std::string& Left, const std::string& Right,
                      std::string& Result) override;
  void EvaluateUnary(const std::string& Value, std::string& Result) override;
  // Left / Right; a zero divisor raises EZeroDivide, and EInvalidOp when Left is 0 too.
  static long double Compute(long double Left, long double Right);
};

class TNotOperator : public TEvalOperator {
 public:
  explicit TNotOperator(TEvalExpression* Expression);
  void EvaluateBinary(const std::string& Left, const std::string& Right,
                      std::string& Result) override;
  void EvaluateUnary(const std::string& Value, std::string& Result) override;
  // The negation of the operand's truth.
  static bool Compute(bool Value);
};

class TAndOperator : public TEvalOperator {
 public:
  explicit TAndOperator(TEvalExpression* Expression);
  void EvaluateBinary(const std::string& Left, const std::string& Right,
                      std::string& Result) override;
  void EvaluateUnary(const std::string& Value, std::string& Result) override;
  // True when both operands are true.
  static bool Compute(bool Left, bool Right);
};

class TOrOperator : public TEvalOperator {
 public:
  explicit TOrOperator(TEvalExpression* Expression);
  void EvaluateBinary(const std::string& Left, const std::string& Right,
                      std::string& Result) override;
  void EvaluateUnary(const std::string& Value, std::string& Result) override;
  // True when either operand is true.
  static bool Compute(bool Left, bool Right);
};

// The comparisons: the left operand chooses between text and number mode.
class TCompareOperator : public TEvalOperator {
 public:
  // Binary, priority 2; the descendants give the name.
  explicit TCompareOperator(TEvalExpression* Expression, std::string Name = std::string());
  void EvaluateBinary(const std::string& Left, const std::string& Right,
                      std::string& Result) override;
  void EvaluateUnary(const std::string& Value, std::string& Result) override;
  // A is the left operand; texts compare byte-wise as unsigned codes.
  virtual bool CompareStrings(const std::string& A, const std::string& B) = 0;
  virtual bool CompareNumbers(long double A, long double B) = 0;
  // The truth EvaluateBinary writes. A string constant or the empty text on the left compares
  // texts: its content against the right content, or the right text as it stands when that is no
  // string constant. A float text on the left compares numbers: the right operand must be a
  // float text, the empty text (0) or a string constant (its content's number); "Invalid type
  // cast." otherwise, and for a left operand of any other kind.
  bool Compared(const std::string& Left, const std::string& Right);
};

class TMoreOperator : public TCompareOperator {
 public:
  explicit TMoreOperator(TEvalExpression* Expression);
  bool CompareStrings(const std::string& A, const std::string& B) override;
  bool CompareNumbers(long double A, long double B) override;
};

class TLessOperator : public TCompareOperator {
 public:
  explicit TLessOperator(TEvalExpression* Expression);
  bool CompareStrings(const std::string& A, const std::string& B) override;
  bool CompareNumbers(long double A, long double B) override;
};

class TEqualOperator : public TCompareOperator {
 public:
  explicit TEqualOperator(TEvalExpression* Expression);
  bool CompareStrings(const std::string& A, const std::string& B) override;
  bool CompareNumbers(long double A, long double B) override;
};

class TMoreOrEqualOperator : public TCompareOperator {
 public:
  explicit TMoreOrEqualOperator(TEvalExpression* Expression);
  bool CompareStrings(const std::string& A, const std::string& B) override;
  bool CompareNumbers(long double A, long double B) override;
};

class TLessOrEqualOperator : public TCompareOperator {
 public:
  explicit TLessOrEqualOperator(TEvalExpression* Expression);
  bool CompareStrings(const std::string& A, const std::string& B) override;
  bool CompareNumbers(long double A, long double B) override;
};

// A new expression with the twelve standard operators, in the order + - * / ~ & | > < = >= <=,
// and no provider. The caller owns it and assigns its provider.
std::unique_ptr<TEvalExpression> CreateStandardExpression();

namespace eval_operands {

// An arithmetic operand as a number: a float text (every decimal integer text and the empty
// text among them) as it reads, a string constant through its float conversion; "Invalid
// typecast." otherwise.
long double Arithmetic(const std::string& text);
// A logic operand as a truth value: the empty text is false, an integer text true above 0, a
// string constant by its conversion to a Boolean, a float text from a magnitude of 1 on (as its
// conversion to a Boolean truncates it); "Invalid type cast." for any other text and for a float
// too large to truncate. Number, where given, is what the text reads as a float text.
bool Logic(const std::string& text, const long double* number = nullptr);

// An arithmetic result as the operators answer it: a value that is no number raises EInvalidOp,
// one that the double range cannot hold (its text cannot be written) EOverflow.
[[gnu::always_inline]] inline long double ArithmeticResult(long double value) {
  // The least magnitude that rounds to infinity as a double: halfway between the largest double
  // and 2^1024, where the tie goes to the even 2^1024.
  constexpr long double kDoubleOverflow = 0x1.fffffffffffff8p1023L;
  if (!(std::fabs(value) < kDoubleOverflow)) {
    if (std::isnan(value)) throw EInvalidOp();
    throw EOverflow();
  }
  return value;
}

}  // namespace eval_operands

// The rules, inline: the runner's number path computes them in the registers.

[[gnu::always_inline]] inline long double TPlusOperator::Compute(long double Left,
                                                                 long double Right) {
  return eval_operands::ArithmeticResult(Left + Right);
}
[[gnu::always_inline]] inline long double TMinusOperator::Compute(long double Left,
                                                                  long double Right) {
  return eval_operands::ArithmeticResult(Left - Right);
}
[[gnu::always_inline]] inline long double TMultiplyOperator::Compute(long double Left,
                                                                     long double Right) {
  return eval_operands::ArithmeticResult(Left * Right);
}
[[gnu::always_inline]] inline long double TDivideOperator::Compute(long double Left,
                                                                   long double Right) {
  // Checked here: the floating-point unit's traps are off.
  if (Right == 0) {
    if (Left == 0) throw EInvalidOp();
    throw EZeroDivide();
  }
  return eval_operands::ArithmeticResult(Left / Right);
}
inline bool TNotOperator::Compute(bool Value) {
  return !Value;
}
inline bool TAndOperator::Compute(bool Left, bool Right) {
  return Left && Right;
}
inline bool TOrOperator::Compute(bool Left, bool Right) {
  return Left || Right;
}
