#pragma once

// The operators of the expression language: the abstract operator, the twelve standard ones and
// the factory of an expression equipped with them, and how the standard operators read their
// operands (shared by their text forms and the runner's number path, so that both read every
// operand text the same way).

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "expr/eval.h"
#include "expr/typecvt.h"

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
};

class TMinusOperator : public TEvalOperator {
 public:
  explicit TMinusOperator(TEvalExpression* Expression);
  void EvaluateBinary(const std::string& Left, const std::string& Right,
                      std::string& Result) override;
  void EvaluateUnary(const std::string& Value, std::string& Result) override;
};

class TMultiplyOperator : public TEvalOperator {
 public:
  explicit TMultiplyOperator(TEvalExpression* Expression);
  void EvaluateBinary(const std::string& Left, const std::string& Right,
                      std::string& Result) override;
  void EvaluateUnary(const std::string& Value, std::string& Result) override;
};

class TDivideOperator : public TEvalOperator {
 public:
  explicit TDivideOperator(TEvalExpression* Expression);
  void EvaluateBinary(const std::string& Left, const std::string& Right,
                      std::string& Result) override;
  void EvaluateUnary(const std::string& Value, std::string& Result) override;
};

class TNotOperator : public TEvalOperator {
 public:
  explicit TNotOperator(TEvalExpression* Expression);
  void EvaluateBinary(const std::string& Left, const std::string& Right,
                      std::string& Result) override;
  void EvaluateUnary(const std::string& Value, std::string& Result) override;
};

class TAndOperator : public TEvalOperator {
 public:
  explicit TAndOperator(TEvalExpression* Expression);
  void EvaluateBinary(const std::string& Left, const std::string& Right,
                      std::string& Result) override;
  void EvaluateUnary(const std::string& Value, std::string& Result) override;
};

class TOrOperator : public TEvalOperator {
 public:
  explicit TOrOperator(TEvalExpression* Expression);
  void EvaluateBinary(const std::string& Left, const std::string& Right,
                      std::string& Result) override;
  void EvaluateUnary(const std::string& Value, std::string& Result) override;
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
// A logic operand as a truth value; "Invalid type cast." when it is none.
bool Logic(const std::string& text);
// A comparison's left operand that chooses text mode (the empty text or a string constant).
bool ChoosesTexts(const std::string& left);
// A comparison's operands in number mode: the left one must be a float text, the right one a
// float text, the empty text (0) or a string constant; "Invalid type cast." otherwise.
long double CompareLeft(const std::string& left);
long double CompareRight(const std::string& right);

}  // namespace eval_operands
