// The parser and the runner under changing operator lists. The input builds an expression text
// (from a table of tokens, or taken raw), picks one of several operator lists (the standard one,
// extended, replaced, cut down, with names the part reader never reads whole, or with shapes
// and priorities set from the input) and the values of the variables. Compile must give the
// tree and error fields of the reference parser (tests/support), a failed compile must raise its
// first error at Evaluate, and a parsed text must evaluate as the reference evaluator walks its
// tree (tests/support), with the same result or error, the same error fields and the same
// questions to the provider. With the standard list the compiled texts must answer the same on
// a text's first, second and later evaluations.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "expr/eval.h"
#include "expr/evalcompiled.h"
#include "expr/evalops.h"
#include "expr/evaltree.h"
#include "expr/typecvt.h"
#include "fuzz/eval_outcome.h"
#include "fuzz/fuzz_input.h"
#include "platform/errors.h"
#include "tests/support/expr_reference.h"
#include "tests/support/parse_reference.h"
#include "tests/support/table_provider.h"

namespace {

// An operator of any shape: joins the first characters of its operands into a string constant;
// as a unary operator it answers its operand unchanged.
class ShapedOperator : public TEvalOperator {
 public:
  ShapedOperator(TEvalExpression* Expression, const std::string& Name, bool Binary, bool Unary,
                 std::int32_t Priority)
      : TEvalOperator(Expression, Name, Binary, Unary, Priority) {}
  void EvaluateBinary(const std::string& Left, const std::string& Right,
                      std::string& Result) override {
    Result = QuoteString(Left.substr(0, 8) + Name + Right.substr(0, 8));
  }
  void EvaluateUnary(const std::string& Value, std::string& Result) override { Result = Value; }
};

void Add(TEvalExpression& e, const std::string& name, bool binary, bool unary, int priority) {
  e.AddOperator(std::make_unique<ShapedOperator>(&e, name, binary, unary, priority));
}

void Remove(TEvalExpression& e, const std::string& name) {
  e.DeleteOperator(e.FindOperator(name));
}

// The operator lists. The last one's operators take their shape from the input.
constexpr int kLists = 8;
std::unique_ptr<TEvalExpression> MakeList(int list) {
  std::unique_ptr<TEvalExpression> e = CreateStandardExpression();
  switch (list) {
    case 1:  // more operators
      Add(*e, "^", true, true, 5);
      Add(*e, "!", false, true, 6);
      Add(*e, "#", true, false, -1);
      break;
    case 2:  // standard names replaced by other shapes
      Add(*e, "-", true, false, 3);
      Add(*e, "*", true, false, 2);
      Add(*e, "=", true, true, 7);
      Add(*e, "&", true, false, 1);
      break;
    case 3:  // cut down
      Remove(*e, "<=");
      Remove(*e, "~");
      Remove(*e, "+");
      Add(*e, "<", true, true, 2);
      break;
    case 4:  // a name the part reader never reads whole
      Add(*e, "**", true, false, 5);
      break;
    case 5:  // a unary pair, a name that ends parts
      Add(*e, "<=", false, true, 2);
      Add(*e, ">=", true, true, 2);
      break;
    case 6:
      Add(*e, ")", true, false, 1);
      break;
    case 7:
      Add(*e, "^", true, true, 5);
      Add(*e, "!", true, true, 0);
      Add(*e, "=", true, true, 2);
      break;
    default:
      break;
  }
  return e;
}

struct Shape {
  bool Binary, Unary;
  std::int32_t Priority;
};

// Sets the shape of every operator of the last list from the input, starting each time from
// the shapes the list was made with.
void ShapeOperators(TEvalExpression& e, Bytes& in) {
  static const std::vector<Shape> made = [&e] {
    std::vector<Shape> shapes;
    for (int i = 0; i < e.OperatorCount(); ++i)
      shapes.push_back({e.Operators(i)->Binary, e.Operators(i)->Unary, e.Operators(i)->Priority});
    return shapes;
  }();
  for (int i = 0; i < e.OperatorCount(); ++i) {
    TEvalOperator* op = e.Operators(i);
    op->Binary = made[static_cast<std::size_t>(i)].Binary;
    op->Unary = made[static_cast<std::size_t>(i)].Unary;
    op->Priority = made[static_cast<std::size_t>(i)].Priority;
  }
  const std::uint8_t count = in.Next() % 4;
  for (std::uint8_t k = 0; k < count; ++k) {
    TEvalOperator* op = e.Operators(in.Next() % e.OperatorCount());
    const std::uint8_t shape = in.Next();
    op->Binary = shape & 1;
    op->Unary = shape & 2;
    op->Priority = static_cast<std::int32_t>(shape >> 2) - 16;
  }
}

std::string ValueText(Bytes& in) {
  static const char* const kValues[] = {"",    "0",    "1",          "-1",      "2.5", "0.5",
                                        "$10", "\"\"", "\"12\"",     "\"abc\"", "abc", "1E3",
                                        "007", "-0",   "\"a\\\"b\"", "3"};
  return kValues[in.Next() % (sizeof kValues / sizeof kValues[0])];
}

// An expression from a table of tokens, one input byte each.
std::string TokenText(Bytes& in) {
  static const char* const kTokens[] = {
      "A",   "B",   "C",  "x",     "ABC1", "_Z",    "X",    "1",          "2.5",   ".5", "5.",
      ".",   "007", "10", "1.2.3", "E5",   "\"a\"", "\"\"", "\"a\\\"b\"", "\"u",   "+",  "-",
      "*",   "/",   "~",  "&",     "|",    ">",     "<",    "=",          ">=",    "<=", "^",
      "!",   "#",   "(",  ")",     "(",    ")",     "(",    ")",          "F(",    "G(", "H(",
      ",",   "()",  " ",  "\t",    "$",    "@",     "'",    "**",         "-(",    "~~", "--",
      "F()", "+",   "-",  "*",     "A",    "B",     "1",    "(A+B)",      "F(A,B)"};
  return in.Tokens(kTokens);
}

using Outcome = EvalOutcome<decltype(TTableProvider::Log)>;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<std::unique_ptr<TEvalExpression>> lists = [] {
    std::vector<std::unique_ptr<TEvalExpression>> made;
    for (int i = 0; i < kLists; ++i) made.push_back(MakeList(i));
    return made;
  }();
  static TTableProvider provider = [] {
    TTableProvider p;
    p.Functions["F"] = EchoFunction("F");
    p.Functions["G"] = [](const std::vector<std::string>&) { return std::string(); };
    p.Functions["H"] = [](const std::vector<std::string>&) -> std::string {
      throw Exception("failed");
    };
    return p;
  }();

  Bytes in(data, size);
  const std::uint8_t mode = in.Next();
  TEvalExpression& e = *lists[static_cast<std::size_t>(mode % kLists)];
  if (mode % kLists == kLists - 1) ShapeOperators(e, in);
  provider.Variables.clear();
  for (const char* name : {"A", "B", "C", "ABC1", "_Z"}) provider.Variables[name] = ValueText(in);
  const std::string text = mode & 0x80 ? in.Rest() : TokenText(in);
  e.Provider = &provider;

  // The reference parser over the normalised text, then the product's compile.
  e.SetText(text);
  e.Reset();
  const TParseOutcome expected = ReferenceParse(e, e.GetText());
  const TParseOutcome compiled = CompiledOutcome(e, text);
  Require(compiled == expected);
  const bool ok = compiled.Ok;

  if (!ok) {
    const Outcome raised = Evaluated(e, provider, [&e] { return e.Evaluate(); });
    Require(raised.Text == "!" + PositionedMessage(expected.Message, expected.Position));
    Require(raised.ProviderLog.empty());
  } else {
    const Outcome product = Evaluated(e, provider, [&e] { return e.Evaluate(); });
    const Outcome walked = Evaluated(e, provider, [&e] { return ReferenceEvaluate(*e.Root(), e); });
    Require(product == walked);
  }
  if (mode % kLists == 0) {
    static TEvalCompiledTexts compiled;
    compiled.Provider = &provider;
    e.SetText(text);
    const Outcome fresh = Evaluated(e, provider, [&e] { return e.Evaluate(); });
    for (int visit = 0; visit < 3; ++visit) {
      const Outcome kept = Evaluated(e, provider, [&text] { return compiled.Evaluate(text); });
      Require(kept.Text == fresh.Text && kept.ProviderLog == fresh.ProviderLog);
    }
  }
  return 0;
}
