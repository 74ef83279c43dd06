// Compile follows the operator list as it stands when it parses: the priorities and shapes of
// the operators decide the tree of the same text.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "expr/eval.h"
#include "expr/evalops.h"
#include "expr/evalscan.h"
#include "expr/evaltree.h"
#include "tests/support/parse_reference.h"

namespace {

// The tree in prefix form with every field the parse sets: "kind:text@position^depth(...)";
// a child whose parent link is wrong is marked "!".
std::string Dump(const TEvalToken& token) {
  // Each token prints as "kind:text@position^depth", and its children follow in order in brackets,
  // so two trees give the same string only when every field and the child order match. In the
  // expected strings below, operators appear as kind 0 and names as kind 2; for example "2:A@1^0"
  // is A at position 1 and depth 0.
  std::string text = std::to_string(token.Kind) + ":" + token.Text + "@" +
                     std::to_string(token.Position) + "^" + std::to_string(token.Depth);
  // A leaf ends without a bracket group, so a token with no children never prints "()".
  if (token.ChildCount() == 0) return text;
  text += "(";
  for (int i = 0; i < token.ChildCount(); ++i) {
    const TEvalToken& child = *token.Children(i);
    if (i > 0) text += ",";
    // The fields of a child can be right while its parent link is wrong, so the "!" mark makes
    // such a link show up as a mismatch.
    if (child.Parent != &token) text += "!";
    text += Dump(child);
  }
  return text + ")";
}

// A failed compile gives "! " and the error message. A dump always starts with a kind number, so
// the two kinds of result can never be confused.
std::string Compiled(TEvalExpression& expression, const std::string& text) {
  expression.SetText(text);
  expression.Reset();
  if (!expression.Compile()) return "! " + expression.ErrorMessage;
  return Dump(*expression.Root());
}

// The same text is compiled again after each change to the operator list. With "*" at priority 4
// above "+" at 3, "+" at position 4 is the root. After "*" drops to 0, the "*" at position 2
// becomes the root, and B+C becomes its right operand.
TEST(Parse, SeesShapesAndPrioritiesChangedAfterACompile) {
  auto expression = CreateStandardExpression();
  TEvalExpression& e = *expression;
  ASSERT_EQ(Compiled(e, "A*B+C"), "0:+@4^0(0:*@2^0(2:A@1^0,2:B@3^0),2:C@5^0)");
  e.FindOperator("*")->Priority = 0;
  EXPECT_EQ(Compiled(e, "A*B+C"), "0:*@2^0(2:A@1^0,0:+@4^0(2:B@3^0,2:C@5^0))");
  // Once "-" has no unary shape, a leading "-" has no left operand and is refused.
  e.FindOperator("-")->Unary = false;
  EXPECT_EQ(Compiled(e, "-A"), "! Misplaced operator.");
  // Once "~" is also binary, "A~B" builds a node with two children at position 2.
  e.FindOperator("~")->Binary = true;
  EXPECT_EQ(Compiled(e, "A~B"), "0:~@2^0(2:A@1^0,2:B@3^0)");
  e.FindOperator("+")->Binary = false;
  EXPECT_EQ(Compiled(e, "A+B"), "! Expecting binary operator.");
}

// Returns the empty text when count is zero or less.
std::string Repeat(const std::string& piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

// Texts where a parser reading parts as ranges of the text could go wrong: every error at each
// kind of position, quotes and escapes, unary chains, priorities, calls with many arguments,
// blanks around parts, and brackets and unary chains at and past the nesting bound.
std::vector<std::string> TrickyTexts() {
  // The fixed texts come first; the generated nesting and long-chain texts are appended after
  // them.
  std::vector<std::string> texts = {
      "",
      " ",
      "\t \t",
      "A",
      " A ",
      "A B",
      "1",
      "1.",
      ".5",
      ".",
      "1.2.3",
      "A+1.2.3",
      "007",
      "\"\"",
      "\"a b\"",
      "\"a\\\"b\"",
      "\"a\\\\\"",
      "\"u",
      "A+\"u",
      "\"(\"+\")\"",
      "\"a,b\"",
      "A+B",
      "A + B",
      "A+B*C",
      "A*B+C",
      "A-B-C",
      "A/B/C*D",
      "A>=B",
      "A<=B",
      "A< =B",
      "A<B=C",
      "A&B|C",
      "A|B&C>D+E*F",
      "~A",
      "-A",
      "--A",
      "-~-A",
      "- -A",
      "-(A)",
      "-(-A)",
      "A--B",
      "A*-B",
      "-A*B",
      "-A+-B",
      "A+",
      "+",
      "A+*B",
      "*A",
      "A B+C",
      "A+B C",
      "A@B",
      "@",
      "$",
      "A$",
      "A'",
      "'",
      "A=B",
      "(A)",
      "((A))",
      "( A )",
      "()",
      "(())",
      "( )",
      "(A",
      "((A)",
      "A)",
      "A))",
      ")",
      "(A))",
      "(A+B)*C",
      "A*(B+C)",
      "(A+B)(C)",
      "(A)B",
      "F()",
      "F( )",
      "F(A)",
      "F (A)",
      "F(A,B)",
      "F(A, B)",
      "F(,)",
      "F(A,)",
      "F(,A)",
      "F(A",
      "F(A,B",
      "F((A)",
      "F(A))",
      "F(\"a,b\",\"c)\")",
      "F(G(A),H(B,C))",
      "F(A+B,-C,(D))",
      "F(1.2.3)",
      "F(\"u)",
      "F()+G()",
      "-F(A)",
      "F(A)(B)",
      "A(",
      "1(",
      "A.B",
      "A1",
      "_A",
      "1A",
      "A1.5",
      "F(A)B",
      "\"a\"\"b\"",
      "\"a\"+1",
      "1+\"a\"",
      "A+(B",
      "A+(B))",
      "~",
      "A~B",
      "~~A",
      "-",
      "-(",
      "-()",
      "(-)",
      "A,B",
      ",",
      "A+,",
      "(A,B)",
      "F(A)(",
  };
  // These build a call with 61 arguments and a call holding 40 nested calls.
  texts.push_back("F(" + Repeat("A,", 60) + "A)");
  texts.push_back("F(" + Repeat("G(", 40) + "A" + Repeat(")", 40) + ")");
  // Six forms are built for each of three depths: one below kMaxNesting, kMaxNesting itself and
  // one above. They cover brackets, unary chains and their mix, so the nesting bound is checked on
  // both sides and exactly at its limit.
  for (int depth : {kMaxNesting - 1, kMaxNesting, kMaxNesting + 1}) {
    texts.push_back(Repeat("(", depth) + "A" + Repeat(")", depth));
    texts.push_back(Repeat("(", depth) + "A+B" + Repeat(")", depth) + "*C");
    texts.push_back(Repeat("-", depth) + "A");
    texts.push_back("B+" + Repeat("-", depth) + "(A)");
    texts.push_back(Repeat("-(", depth) + "A" + Repeat(")", depth));
    texts.push_back("F(" + Repeat("(", depth) + "A" + Repeat(")", depth) + ")");
  }
  // These are long flat chains: 501 operands joined by "+", and 300 groups of "*" and "+" ending
  // in A. They test long operator sequences with no nesting at all.
  texts.push_back(Repeat("A+", 500) + "A");
  texts.push_back(Repeat("A*B+", 300) + "A");
  return texts;
}

// Each text is compiled with two operator lists and compared against the reference on the same
// list. The extended list moves "-" to priority 0, makes "~" binary, takes the unary shape from
// "+" and gives one to "*".
TEST(Parse, BuildsTheReferenceTreeAndFailsAtTheReferencePosition) {
  auto standard = CreateStandardExpression();
  auto extended = CreateStandardExpression();
  // Operators of every shape, names the part reader never reads whole, a name that ends parts.
  extended->FindOperator("-")->Priority = 0;
  extended->FindOperator("~")->Binary = true;
  extended->FindOperator("+")->Unary = false;
  extended->FindOperator("*")->Unary = true;
  for (TEvalExpression* e : {standard.get(), extended.get()}) {
    for (const std::string& text : TrickyTexts()) {
      // The long generated texts are cut to 80 characters in the trace.
      SCOPED_TRACE(text.size() > 80 ? text.substr(0, 80) + "..." : text);
      // The reference reads the text that the expression holds, through GetText.
      const TParseOutcome compiled = CompiledOutcome(*e, text);
      EXPECT_EQ(compiled, ReferenceParse(*e, e->GetText()))
          << compiled.Message << " at " << compiled.Position;
    }
  }
}

// The reference itself on a few texts whose outcome is known by heart.
TEST(Parse, ReferenceAnswersKnownMessagesAndPositions) {
  // These cases check the reference itself against known outcomes, so a fault in it cannot hide
  // behind agreement with Compile.
  auto e = CreateStandardExpression();
  struct Case {
    std::string Text;
    bool Ok;
    std::string Message;
    std::int32_t Position;
  };
  // Positions count from 1. An error at the end of the text reports one past the last character:
  // "(A" has length 2 and fails at 3. The nesting error points at the A that follows kMaxNesting+1
  // brackets.
  const Case cases[] = {
      {"A+B", true, kNoError, 0},
      {"A+", false, kOperatorWithoutOperand, 2},
      {"(A", false, kUnclosedBrackets, 3},
      {"A\"b\"", false, kExpectingBinary, 5},
      {"A@B", false, kUnexpectedCharacter, 2},
      {"\"u", false, kUnterminatedString, 3},
      {"F(A", false, kUnterminatedParams, 4},
      {"A)", false, kUnexpectedCharacter, 2},
      {"F(A)B", false, kExpectingBinary, 6},
      {"(A)B", false, kExpectingBinary, 5},
      {Repeat("(", kMaxNesting + 1) + "A" + Repeat(")", kMaxNesting + 1), false, kTooDeeplyNested,
       kMaxNesting + 2},
  };
  for (const Case& c : cases) {
    e->SetText(c.Text);
    const TParseOutcome outcome = ReferenceParse(*e, e->GetText());
    EXPECT_EQ(outcome.Ok, c.Ok) << c.Text;
    EXPECT_EQ(outcome.Message, c.Message) << c.Text;
    EXPECT_EQ(outcome.Position, c.Position) << c.Text;
  }
  // The reference writes a tree in prefix order, with one ";"-ended record per token. The first
  // field of a record is the kind, the third is the position, the fifth is the text and the last
  // is the child count (2 for each operator here, 0 for each name).
  e->SetText("A*B+C");
  EXPECT_EQ(ReferenceParse(*e, e->GetText()).Tree,
            "0:0:4:1:+:2;0:0:2:1:*:2;2:0:1:1:A:0;2:0:3:1:B:0;2:0:5:1:C:0;");
}

}  // namespace
