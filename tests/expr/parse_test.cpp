// Compile follows the operator list as it stands when it parses: the priorities and shapes of
// the operators decide the tree of the same text.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "expr/eval.h"
#include "expr/evalops.h"
#include "expr/evaltree.h"

namespace {

// The tree in prefix form with every field the parse sets: "kind:text@position^depth(...)";
// a child whose parent link is wrong is marked "!".
std::string Dump(const TEvalToken& token) {
  std::string text = std::to_string(token.Kind) + ":" + token.Text + "@" +
                     std::to_string(token.Position) + "^" + std::to_string(token.Depth);
  if (token.ChildCount() == 0) return text;
  text += "(";
  for (int i = 0; i < token.ChildCount(); ++i) {
    const TEvalToken& child = *token.Children(i);
    if (i > 0) text += ",";
    if (child.Parent != &token) text += "!";
    text += Dump(child);
  }
  return text + ")";
}

std::string Compiled(TEvalExpression& expression, const std::string& text) {
  expression.SetText(text);
  expression.Reset();
  if (!expression.Compile()) return "! " + expression.ErrorMessage;
  return Dump(*expression.Root());
}

TEST(Parse, SeesShapesAndPrioritiesChangedAfterACompile) {
  auto expression = CreateStandardExpression();
  TEvalExpression& e = *expression;
  ASSERT_EQ(Compiled(e, "A*B+C"), "0:+@4^0(0:*@2^0(2:A@1^0,2:B@3^0),2:C@5^0)");
  e.FindOperator("*")->Priority = 0;
  EXPECT_EQ(Compiled(e, "A*B+C"), "0:*@2^0(2:A@1^0,0:+@4^0(2:B@3^0,2:C@5^0))");
  e.FindOperator("-")->Unary = false;
  EXPECT_EQ(Compiled(e, "-A"), "! Misplaced operator.");
  e.FindOperator("~")->Binary = true;
  EXPECT_EQ(Compiled(e, "A~B"), "0:~@2^0(2:A@1^0,2:B@3^0)");
  e.FindOperator("+")->Binary = false;
  EXPECT_EQ(Compiled(e, "A+B"), "! Expecting binary operator.");
}

}  // namespace
