/*
 * Evaluates a parsed token tree without recursion, using a list of pending tokens and a stack of
 * value texts. Each function or operator token is visited twice: first to check its name or form
 * and schedule its operands, then, marked expanded, to combine the values those operands left on
 * the stack. Every error is written to the expression's error fields before it is raised, and an
 * error raised while a function call is open leaves as a plain message without its position.
 */
#include "tests/support/expr_reference.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "expr/evalops.h"
#include "platform/errors.h"

namespace {

// Fills the expression's error fields first, so they hold the same message and position that the
// raised exception carries.
[[noreturn]] void Raise(TEvalExpression& expression, const std::string& message,
                        std::int32_t position) {
  expression.ErrorMessage = message;
  expression.ErrorPosition = position;
  throw Exception(PositionedMessage(message, position));
}

std::string Quoted(const std::string& name) {
  return "\"" + name + "\"";
}

// Each variable and function token asks for the provider here, so a missing provider is reported
// at that token's position.
TEvalProvider& ProviderAt(TEvalExpression& expression, const TEvalToken& token) {
  if (!expression.Provider) Raise(expression, kNoProvider, token.Position);
  return *expression.Provider;
}

}  // namespace

std::string ReferenceEvaluate(const TEvalToken& Root, TEvalExpression& Expression) {
  struct Pending {
    const TEvalToken* Token;
    TEvalOperator* Operator;  // an operator token's, once checked
    bool Expanded;            // its operands are evaluated
  };
  std::vector<Pending> pending{{&Root, nullptr, false}};
  std::vector<std::string> values;
  // Rises when a function's arguments are scheduled and falls after its CallFunction returns, so
  // it is above zero exactly while an argument or a call is running.
  int open_calls = 0;
  try {
    while (!pending.empty()) {
      const Pending item = pending.back();
      pending.pop_back();
      const TEvalToken& token = *item.Token;
      if (item.Expanded) {
        if (token.Kind == tkFunction) {
          // The arguments were scheduled in reverse, so they were evaluated left to right and now
          // lie in order on top of the stack: for f(x, y) the stack ends with x, y and params is
          // {x, y}.
          const std::size_t count = static_cast<std::size_t>(token.ChildCount());
          const std::vector<std::string> params(values.end() - static_cast<std::ptrdiff_t>(count),
                                                values.end());
          values.resize(values.size() - count);
          std::string result;
          ProviderAt(Expression, token).CallFunction(token.Text, params, result);
          values.push_back(std::move(result));
          --open_calls;
        } else if (token.ChildCount() == 2) {
          // The right operand was evaluated first: the left one stands above it.
          std::string left = std::move(values.back());
          values.pop_back();
          std::string result;
          // For a - b the operands were pushed as b, then a, so left is a and values.back() is b;
          // the result replaces b in its slot.
          item.Operator->EvaluateBinary(left, values.back(), result);
          values.back() = std::move(result);
        } else {
          std::string result;
          item.Operator->EvaluateUnary(values.back(), result);
          values.back() = std::move(result);
        }
        continue;
      }
      switch (token.Kind) {
        case tkConstant:
        case tkUnparsed:
          values.push_back(token.Text);
          break;
        case tkVariable: {
          TEvalProvider& provider = ProviderAt(Expression, token);
          if (!provider.IsVariable(token.Text))
            Raise(Expression, kInvalidVariableNamePrefix + Quoted(token.Text), token.Position);
          std::string value;
          provider.GetVariable(token.Text, value);
          values.push_back(std::move(value));
          break;
        }
        case tkFunction: {
          TEvalProvider& provider = ProviderAt(Expression, token);
          if (!provider.IsFunction(token.Text))
            Raise(Expression, kInvalidFunctionNamePrefix + Quoted(token.Text), token.Position);
          // IsFunction is asked before any argument is evaluated and CallFunction only after all
          // of them, which fixes the order of provider questions.
          ++open_calls;
          pending.push_back({&token, nullptr, true});
          for (int i = token.ChildCount() - 1; i >= 0; --i)
            pending.push_back({token.Children(i), nullptr, false});
          break;
        }
        case tkOperator: {
          // The operator is looked up and its form checked before any operand is evaluated.
          TEvalOperator* op = Expression.FindOperator(token.Text);
          if (!op) Raise(Expression, kUndefinedOperator + Quoted(token.Text), token.Position);
          const int count = token.ChildCount();
          if (!((count == 2 && op->Binary) || (count == 1 && op->Unary)))
            Raise(Expression, kInvalidOperatorCall + Quoted(token.Text), token.Position);
          pending.push_back({&token, op, true});
          // The right operand first: it goes on the list last.
          for (int i = 0; i < count; ++i) pending.push_back({token.Children(i), nullptr, false});
          break;
        }
      }
    }
  } catch (const Exception& e) {
    // Inside a call's arguments or the call itself an error passes on as a plain one.
    if (open_calls > 0) throw Exception(e.GetMessage());
    throw;
  }
  // Each token leaves exactly one value once it is done, so a finished walk leaves only the root's
  // value on the stack.
  return std::move(values.back());
}
