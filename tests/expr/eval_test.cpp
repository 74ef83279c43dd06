// The expression object: normalising, parse errors with their positions, the shape of the
// tree, evaluation order, the provider protocol and the object's life cycle.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "expr/eval.h"
#include "expr/evalfunc.h"
#include "expr/evalops.h"
#include "expr/evalprogram.h"
#include "expr/evalscan.h"
#include "expr/evaltree.h"
#include "expr/typecvt.h"
#include "platform/errors.h"
#include "tests/support/expr_reference.h"
#include "tests/support/expr_support.h"
#include "tests/support/table_provider.h"

namespace {

// Builds the text that a raised positioned error is compared against: the message, a CRLF, then
// the 1-based position. For example, Positioned("Bad", 3) gives "Bad\r\n3".
std::string Positioned(const std::string& message, int position) {
  return message + "\r\n" + std::to_string(position);
}

// The tree in prefix form with positions: "-@4(-@2(X@1,Y@3),Z@5)".
std::string Dump(const TEvalToken& token) {
  std::string text = token.Text + "@" + std::to_string(token.Position);
  // A function token always gets brackets, even with no children. This keeps "F()" (dumped as
  // "F@1()") apart from a bare name "F@1". Any other token gets brackets only when it has
  // children.
  if (token.Kind == tkFunction || token.ChildCount() > 0) {
    text += "(";
    for (int i = 0; i < token.ChildCount(); ++i) {
      if (i > 0) text += ",";
      text += Dump(*token.Children(i));
    }
    text += ")";
  }
  return text;
}

// Each test gets a new standard expression wired to a table provider that already answers the echo
// functions F and G. The provider is a fixture member, so the pointer handed to the expression
// stays valid for the whole test.
class ExpressionTest : public ::testing::Test {
 protected:
  ExpressionTest() : Expression(CreateStandardExpression()) {
    Expression->Provider = &Provider;
    Provider.Functions["F"] = EchoFunction("F");
    Provider.Functions["G"] = EchoFunction("G");
  }

  // Every call goes through SetText, so the text is compiled again instead of reusing the previous
  // tree.
  std::string Eval(const std::string& text) {
    Expression->SetText(text);
    return Expression->Evaluate();
  }

  std::unique_ptr<TEvalExpression> Expression;
  TTableProvider Provider;
};

// Blanks outside string constants are dropped and ASCII letters are upper-cased. A constant,
// including an escaped quote inside it, is copied as it stands. Both the static NormalizeText and
// SetText/GetText must agree.
TEST_F(ExpressionTest, NormalisesBlanksAndCaseOutsideStringConstants) {
  const struct {
    std::string Text, Normalised;
  } cases[] = {
      {"x + 1", "X+1"},
      {"a b", "AB"},
      {"\tf( a ,\"a b\\\" c\" )", "F(A,\"a b\\\" c\")"},
      {"\xE0\xE1 c",
       "\xE0\xE1"
       "C"},                       // only ASCII letters change
      {"1 + \"ab c", "1+\"ab c"},  // an unterminated constant is copied to the end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(TEvalExpression::NormalizeText(c.Text), c.Normalised);
    Expression->SetText(c.Text);
    EXPECT_EQ(Expression->GetText(), c.Normalised);
  }
}

// Positions are 1-based and count in the normalised text. For example, "x * (y +)" becomes
// "X*(Y+)", where the dangling "+" stands at 5.
TEST_F(ExpressionTest, EveryParseErrorCarriesItsPosition) {
  const struct {
    std::string Text, Message;
    int Position;
  } cases[] = {
      {"1+", kOperatorWithoutOperand, 2},
      {"1>=", kOperatorWithoutOperand, 3},
      {"1+-", kInvalidOffset, 4},
      {"*2", kMisplacedOperator, 2},
      {"A<>B", kMisplacedOperator, 4},
      {"1<=>2", kMisplacedOperator, 5},
      {"1~2", kExpectingBinary, 3},
      {"2(3)", kExpectingBinary, 5},
      {"1E5", kExpectingBinary, 4},
      {"\"a\"\"b\"", kExpectingBinary, 7},
      {"A)", kUnexpectedCharacter, 2},
      {"1+2)", kUnexpectedCharacter, 4},
      {"#", kUnexpectedCharacter, 1},
      {"(1))", kUnexpectedCharacter, 4},
      {"(A,B)", kUnclosedBrackets, 3},
      {"(1+2", kUnclosedBrackets, 5},
      {"F(1", kUnterminatedParams, 4},
      {"F(G(1)", kUnterminatedParams, 7},
      {"1..2", kOneDecimalSeparator, 3},
      {"F(1..2)", kOneDecimalSeparator, 5},
      {"1+\"ab", kUnterminatedString, 6},
      {"(1+)", kOperatorWithoutOperand, 3},
      {"F(1+)", kOperatorWithoutOperand, 4},
      {"F(2,(1*))", kOperatorWithoutOperand, 7},
      {"x * (y +)", kOperatorWithoutOperand, 5},  // positions count in the normalised text
      // The first failure in depth-first, left-to-right order stands.
      {"(1+)*(*2)", kOperatorWithoutOperand, 3},
      {"F(1,*2)+(2~)", kMisplacedOperator, 6},
      {"(2~)+F(1,*2)", kExpectingBinary, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    // Compile is checked for the error code, message and position of a parse failure.
    Expression->SetText(c.Text);
    EXPECT_FALSE(Expression->Compile());
    EXPECT_EQ(Expression->ErrorCode, kParseErrorCode);
    EXPECT_EQ(Expression->ErrorMessage, c.Message);
    EXPECT_EQ(Expression->ErrorPosition, c.Position);
    // The text is set again so that Evaluate compiles it by itself rather than meeting the failure
    // Compile already stored. The same positioned message must still be raised.
    Expression->SetText(c.Text);
    EXPECT_RAISES(Expression->Evaluate(), Positioned(c.Message, c.Position));
  }
  // Parsing must never consult the provider, so no case may leave an entry in its log.
  EXPECT_TRUE(Provider.Log.empty()) << "the parse asked the provider";
}

// Left associativity puts the later operator at the root: in "X-Y-Z" the root is the "-" at 4. "&"
// binds tighter than "|", so "X|Y&Z" roots at "|". Empty brackets give a token with empty text,
// while an empty whole text gives an empty string constant. An empty argument between commas
// becomes "" but a trailing one is dropped, so "F(A,)" has one child.
TEST_F(ExpressionTest, TreeFollowsPrioritiesAndLeftAssociativity) {
  const struct {
    std::string Text, Tree;
  } cases[] = {
      {"X-Y-Z", "-@4(-@2(X@1,Y@3),Z@5)"},
      {"X-Y+Z", "+@4(-@2(X@1,Y@3),Z@5)"},
      {"X|Y&Z", "|@2(X@1,&@4(Y@3,Z@5))"},
      {"X&Y|Z", "|@4(&@2(X@1,Y@3),Z@5)"},
      {"X+Y>Z", ">@4(+@2(X@1,Y@3),Z@5)"},
      {"X=Y|Z", "|@4(=@2(X@1,Y@3),Z@5)"},
      {"X+Y*Z", "+@2(X@1,*@4(Y@3,Z@5))"},
      {"X>=Y<=Z", "<=@5(>=@2(X@1,Y@4),Z@7)"},
      {"-A*B", "*@3(-@1(A@2),B@4)"},
      {"--A", "-@1(-@2(A@3))"},
      {"~(A|B)", "~@1(|@4(A@3,B@5))"},
      {"~A|B", "|@3(~@1(A@2),B@4)"},
      {"((1))", "1@3"},
      {"(X)*(Y+1)", "*@4(X@2,+@7(Y@6,1@8))"},
      {"()", "@2"},
      {"", "\"\"@1"},
      {"F()", "F@1()"},
      {"F(,)", "F@1(\"\"@3)"},
      {"F(A,)", "F@1(A@3)"},
      {"F(A,,B)", "F@1(A@3,\"\"@5,B@6)"},
      {"F(G(X),(1))", "F@1(G@3(X@5),1@9)"},
      {"\"a\"", "\"a\"@1"},
      {"007", "007@1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    Expression->SetText(c.Text);
    ASSERT_TRUE(Expression->Compile()) << Expression->ErrorMessage;
    // Root() is read only after Compile has succeeded.
    EXPECT_EQ(Dump(*Expression->Root()), c.Tree);
  }
}

// With the default members a case can name only its text and result. An empty Error means a result
// is expected.
struct EvalCase {
  std::string Text;
  std::map<std::string, std::string> Variables = {};
  std::string Result = "";
  std::string Error = "";
};

// Constants that no operator touches, such as "007", "." or a quoted string, come back unchanged.
// An echo function answers its call text as a quoted string. Operators act left to right within a
// priority: "10/4/5" is (10/4)/5 = 0.5.
TEST_F(ExpressionTest, EvaluatesToValueTexts) {
  const EvalCase cases[] = {
      {"X-Y-Z", {{"X", "10"}, {"Y", "3"}, {"Z", "2"}}, "5"},
      {"10/4/5", {}, "0.5"},
      {"2+3*4", {}, "14"},
      {"2*(3+4)", {}, "14"},
      {"X|Y&Z", {{"X", "1"}, {"Y", "0"}, {"Z", "0"}}, "1"},
      {"X+Y>Z", {{"X", "2"}, {"Y", "2"}, {"Z", "3"}}, "1"},
      {"X=Y|Z", {{"X", "2"}, {"Y", "2"}, {"Z", "0"}}, "1"},
      {"~1|1", {}, "1"},
      {"-A*B", {{"A", "2"}, {"B", "3"}}, "-6"},
      {"--A", {{"A", "2"}}, "2"},
      {"~(A|B)", {{"A", "0"}, {"B", "0"}}, "1"},
      {"x + 1", {{"X", "2"}}, "3"},
      {"((1))", {}, "1"},
      {"()", {}, ""},
      {"", {}, "\"\""},
      {"007", {}, "007"},
      {".", {}, "."},
      {"\"a b\\\"\"", {}, "\"a b\\\"\""},
      {"X", {{"X", "$1F"}}, "$1F"},  // a variable's text is passed on as it is
      {"F(,)", {}, "\"F(\\\"\\\")\""},
      {"F(A,)", {{"A", "1"}}, "\"F(1)\""},
      {"1+X", {}, "", Positioned("Invalid variable name: \"X\"", 3)},
      {"2*F(1)+H(2)", {}, "", Positioned("Invalid function name: \"H\"", 8)},
  };
  for (const EvalCase& c : cases) {
    SCOPED_TRACE(c.Text);
    // Variables are replaced for each case, so no value leaks into the next one.
    Provider.Variables = c.Variables;
    if (c.Error.empty()) {
      EXPECT_EQ(Eval(c.Text), c.Result);
    } else {
      EXPECT_RAISES(Eval(c.Text), c.Error);
    }
  }
}

// A bare name is only ever asked as a variable, even when a function of that name exists. A name
// with brackets is only asked as a function, even when a variable exists. Each failing case logs
// exactly one question.
TEST_F(ExpressionTest, AskesBareNamesOnlyAsVariablesAndBracketedOnesOnlyAsFunctions) {
  Provider.Variables["F"] = "1";
  Provider.Functions["X"] = EchoFunction("X");
  EXPECT_RAISES(Eval("X"), Positioned("Invalid variable name: \"X\"", 1));
  EXPECT_EQ(Provider.Log, (std::vector<std::string>{"IsVariable X"}));
  Provider.Log.clear();
  Provider.Functions.erase("F");
  EXPECT_RAISES(Eval("1+F(2)"), Positioned("Invalid function name: \"F\"", 3));
  EXPECT_EQ(Provider.Log, (std::vector<std::string>{"IsFunction F"}));
}

// "|" has the lowest priority, so its right side "B&A" is evaluated before "F(A,B)+G(2)". Within
// each binary operator the right operand also comes first. Both sides of "&" are read even though
// B is 0. Tracing the result: 0+0 = 0, and 0|(0&1) = 0.
TEST_F(ExpressionTest, RightOperandsFirstArgumentsLeftToRightNoShortCircuit) {
  Provider.Variables = {{"A", "1"}, {"B", "0"}};
  // The two calls answer string constants that count as 0.
  EXPECT_EQ(Eval("F(A,B)+G(2)|B&A"), "0");
  EXPECT_EQ(Provider.Log,
            (std::vector<std::string>{"IsVariable A", "GetVariable A",  // right side of "&" first
                                      "IsVariable B", "GetVariable B",  // then its left side
                                      "IsFunction G", "CallFunction G(2)",  // right of "+"
                                      "IsFunction F",  // the name is checked before the arguments
                                      "IsVariable A", "GetVariable A", "IsVariable B",
                                      "GetVariable B", "CallFunction F(1,0)"}));
}

// Each text must give the same non-empty answer on a second evaluation of the same tree.
TEST_F(ExpressionTest, ConstantsSurviveEveryEvaluation) {
  // Constants are read in place from the tree: neither a whole-expression constant nor a call
  // argument may be used up by the first evaluation.
  for (const std::string text : {"2.50", "\"a\"", "F(1.5,\"b\")", "F(2)+1"}) {
    SCOPED_TRACE(text);
    Expression->SetText(text);
    const std::string first = Expression->Evaluate();
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(Expression->Evaluate(), first);
  }
}

// Evaluating again without a new text reuses the tree but asks the provider afresh: X=1 gives 2,
// then X=4 gives 8.
TEST_F(ExpressionTest, KeepsTheTreeAndAsksTheProviderAgain) {
  Provider.Variables["X"] = "1";
  Expression->SetText("X*2");
  EXPECT_EQ(Expression->Evaluate(), "2");
  Provider.Variables["X"] = "4";
  EXPECT_EQ(Expression->Evaluate(), "8");
}

// A failed compile is remembered, so later Evaluate calls raise it again instead of evaluating an
// empty tree as an empty string constant. A new text resets the message, code and position to
// their no-error values.
TEST_F(ExpressionTest, FailedCompileIsRaisedAgainUntilTheNextText) {
  Expression->SetText("1+");
  const std::string error = Positioned(kOperatorWithoutOperand, 2);
  EXPECT_RAISES(Expression->Evaluate(), error);
  EXPECT_RAISES(Expression->Evaluate(), error);  // not an empty string constant
  EXPECT_RAISES(Expression->Evaluate(), error);
  Expression->SetText("1");
  EXPECT_EQ(Expression->Evaluate(), "1");
  EXPECT_EQ(Expression->ErrorMessage, kNoError);
  EXPECT_EQ(Expression->ErrorCode, 0);
  EXPECT_EQ(Expression->ErrorPosition, 0);
}

// Only parse errors set ErrorCode. An evaluation error fills in message and position and leaves
// the code at 0. The tree is kept, so once Y exists the same tree gives 1+2 = 3.
TEST_F(ExpressionTest, EvaluationErrorsSetMessageAndPositionButNotCode) {
  EXPECT_RAISES(Eval("1+Y"), Positioned("Invalid variable name: \"Y\"", 3));
  EXPECT_EQ(Expression->ErrorMessage, "Invalid variable name: \"Y\"");
  EXPECT_EQ(Expression->ErrorPosition, 3);
  EXPECT_EQ(Expression->ErrorCode, 0);
  // The tree stays: the variable appears, and the same tree evaluates.
  Provider.Variables["Y"] = "2";
  EXPECT_EQ(Expression->Evaluate(), "3");
}

// Constant arithmetic needs no provider. Any name raises kNoProvider at the name's own position:
// in "2*F(1)" that is 3.
TEST_F(ExpressionTest, WithoutProviderOnlyNamesFail) {
  Expression->Provider = nullptr;
  EXPECT_EQ(Eval("1+2"), "3");
  EXPECT_RAISES(Eval("X"), Positioned(kNoProvider, 1));
  EXPECT_RAISES(Eval("2*F(1)"), Positioned(kNoProvider, 3));
}

// An error raised inside a call, whether in an argument or in the function body, reaches the
// caller as a plain Exception carrying only its message. The zero division in "F(1/0)" thus loses
// both its EZeroDivide type and any position. The variable error keeps its already positioned
// text.
TEST_F(ExpressionTest, ErrorsInsideACallPassOnAsPlainErrors) {
  Provider.Functions["BAD"] = [](const std::vector<std::string>&) -> std::string {
    throw EConvertError("broken");
  };
  const struct {
    std::string Text, Message;
  } cases[] = {
      {"F(1/0)", "Floating point division by zero"},
      {"F(X)", Positioned("Invalid variable name: \"X\"", 3)},
      {"BAD()", "broken"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    try {
      Eval(c.Text);
      ADD_FAILURE() << "nothing raised";
    } catch (const Exception& e) {
      EXPECT_EQ(e.GetMessage(), c.Message);
      EXPECT_EQ(typeid(e), typeid(Exception));
    }
  }
  // Outside a call an operator's error keeps its own type.
  EXPECT_THROW(Eval("1/0"), EZeroDivide);
}

// An empty answer stays empty as a result. Under "+" it counts as 0, so "NONE()+1" gives 1.
TEST_F(ExpressionTest, FunctionThatWritesNothingGivesTheEmptyText) {
  Provider.Functions["NONE"] = [](const std::vector<std::string>&) { return std::string(); };
  EXPECT_EQ(Eval("NONE(1,2)"), "");
  EXPECT_EQ(Eval("NONE()+1"), "1");
}

// Nesting may reach 256 levels. In "257 brackets" the brackets fill positions 1 to 257, and the
// error is reported at 258 where the "7" stands. The leading "1+" shifts this to 260. In "calls
// too deep" the 257 "F(" fill 514 characters, so 515 is the "1".
TEST_F(ExpressionTest, NestingIsBoundedWithAPosition) {
  const auto repeat = [](const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
  };
  const struct {
    std::string Name, Text, Result;
    int ErrorPosition = 0;
  } cases[] = {
      {"256 brackets", repeat("(", 256) + "7" + repeat(")", 256), "7"},
      {"257 brackets", repeat("(", 257) + "7" + repeat(")", 257), "", 258},
      {"256 brackets in a sum", "1+" + repeat("(", 256) + "7" + repeat(")", 256), "8"},
      {"257 brackets in a sum", "1+" + repeat("(", 257) + "7" + repeat(")", 257), "", 260},
      {"256 minus signs", repeat("-", 256) + "7", "7"},
      {"257 minus signs", repeat("-", 257) + "7", "", 258},
      {"mixed unary chain in a sum", "2+" + repeat("-~", 100) + "-7", "1"},
      // Each level of a long chain must not read the rest of the chain again.
      {"a million unary signs", repeat("-", 1000000) + "7", "", 258},
      {"unary and brackets mixed", repeat("-(", 128) + "1" + repeat(")", 128), "1"},
      {"unary and brackets too deep", "1*" + repeat("-(", 129) + "1" + repeat(")", 129), "", 260},
      {"calls", repeat("F(", 256) + repeat(")", 256), ""},
      {"calls too deep", repeat("F(", 257) + "1" + repeat(")", 257), "", 515},
  };
  // F answers its first argument, or the empty text without one. Nested calls therefore pass the
  // innermost value outwards, and 256 empty calls give "".
  Provider.Functions["F"] = [](const std::vector<std::string>& p) {
    return p.empty() ? std::string() : p[0];
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.ErrorPosition == 0) {
      EXPECT_EQ(Eval(c.Text), c.Result);
    } else {
      EXPECT_RAISES(Eval(c.Text), Positioned(kTooDeeplyNested, c.ErrorPosition));
    }
  }
}

TEST_F(ExpressionTest, LongOperatorChainsNeedNoDeepStack) {
  std::string text = "1";
  // Odd i appends "+1" and even i appends "*1". Each "*1" only multiplies the preceding term, so
  // the sum is the leading 1 plus 100000 terms of 1, which is 100001.
  for (int i = 1; i < 200000; ++i) text += i % 2 ? "+1" : "*1";
  EXPECT_EQ(Eval(text), "100001");
  // The depth error is raised at 258, as with 257 brackets, long before the 20000th bracket is
  // read.
  std::string deep = std::string(20000, '(') + std::string(20000, ')');
  EXPECT_RAISES(Eval(deep), Positioned(kTooDeeplyNested, 258));
  Expression->SetText("1");  // frees the long tree
}

TEST_F(ExpressionTest, OperatorListChangesReachACompiledTree) {
  Expression->SetText("2*3");
  EXPECT_EQ(Expression->Evaluate(), "6");
  // The compiled tree finds its operators by name at evaluation. Deleting "*" therefore makes the
  // same tree raise at the "*" in position 2.
  Expression->DeleteOperator(Expression->FindOperator("*"));
  EXPECT_EQ(Expression->FindOperator("*"), nullptr);
  EXPECT_RAISES(Expression->Evaluate(), Positioned("Undefined operator: \"*\"", 2));
  // A binary-only "~" registered last hides the unary one: the call no longer fits.
  struct BinaryTilde : TEvalOperator {
    explicit BinaryTilde(TEvalExpression* e) : TEvalOperator(e) {
      Name = "~";
      Binary = true;
    }
    void EvaluateBinary(const std::string&, const std::string&, std::string& r) override {
      r = "B";
    }
    void EvaluateUnary(const std::string&, std::string&) override {}
  };
  Expression->SetText("1+~0");
  EXPECT_EQ(Expression->Evaluate(), "2");
  // The name lookup finds the operator added last. The unary "~" in "1+~0" at position 3 then
  // meets a binary-only operator, while "1~0", a parse error before, now parses as a binary call
  // and answers "B".
  Expression->AddOperator(std::make_unique<BinaryTilde>(Expression.get()));
  EXPECT_EQ(Expression->IndexOfOperatorName("~"), Expression->OperatorCount() - 1);
  EXPECT_RAISES(Expression->Evaluate(), Positioned("Invalid operator call: \"~\"", 3));
  EXPECT_EQ(Eval("1~0"), "B");
  // Indexing at OperatorCount is one past the end and must raise with that index.
  EXPECT_RAISES(Expression->Operators(Expression->OperatorCount()),
                "List index out of bounds (" + std::to_string(Expression->OperatorCount()) + ")");
}

// Results carried as numbers between operators give the texts and errors of results written
// and read again at every operator, also where the written text loses digits.
TEST_F(ExpressionTest, NumbersCarriedBetweenOperatorsMatchTheTextRun) {
  // A "+" that cuts its text result to three characters, so "3.75" becomes "3.7". This checks that
  // numbers carried between operators still match the written texts when a written result loses
  // digits.
  struct Truncating : TPlusOperator {
    using TPlusOperator::TPlusOperator;
    void EvaluateBinary(const std::string& l, const std::string& r, std::string& out) override {
      TPlusOperator::EvaluateBinary(l, r, out);
      out.resize(std::min<std::size_t>(out.size(), 3));
    }
  };
  const struct {
    std::string Text, Result;
  } cases[] = {
      {"1/3*3", "0.999999999999999"},
      {"(A-0.5)/3*3", "0.999999999999999"},
      {"(2/3)*3-2", "0"},
      {"A*B+C", "3.75"},
      {"2.2*A+1.1", "4.4"},
      {"(2.2*A+1.1)*3.3", "14.52"},
      {"1/3*3+1", "2"},
      {"A*B/(C*1)", "!Floating point division by zero"},
      {"A*E*E+1", "!Floating point overflow"},
      {"-(A*B)+1", "-2.75"},
      {"0.1+0.2=0.3", "1"},
      {"1/3=0.333333333333333", "1"},
      {"100000000000000*10+1-1000000000000000", "0"},
      {"1/3>=F(1/3)", "1"},
      {"F(1/3)*3", "0.999999999999999"},
      {"\"1\"<1/3", "0"},
      {"1/3<\"0.4\"", "1"},
      {"~(A*B-3.75)|(1/0.5)&C", "1"},
      {"-(-A)+-B", "-1"},
      {"E*E", "!Floating point overflow"},
      {"E*E/E", "!Floating point overflow"},
      {"1/0", "!Floating point division by zero"},
      {"0/(A-A)", "!Invalid floating point operation"},
      {"D+1", "!Invalid typecast."},
      {"(A*2)>D", "!Invalid type cast."},
      {"X*2", "!Invalid variable name: \"X\"\r\n1"},
      // Values of ten digits: every result in a chain takes all fifteen digits of its text.
      {"G*H+C", "3.35590346353758"},
      {"(G+H)/2", "1.9764248595"},
      {"(2.2*G+1.1)*3.3*H", "34.2312221809229"},
      {"G*H*G*H-1", "10.2620880565836"},
      {"-(G*H)/3", "-1.11863448784586"},
      {"(G-H)/4", "-0.37092848425"},
      {"(N-G)*3", "299993.666666667"},
      {"(N+G)*3", "300001.074074013"},
      {"(G-G+0.00012)*2", "0.00024"},
      {"(G-1.234567)*8", "7.12800000000034E-6"},
      {"(H+0.5)*8", "25.746254624"},
      // The truth of a variable's float text: an integer text is true above 0, any other from
      // a magnitude of 1 on, up to the magnitude its truncation refuses.
      {"~G", "0"},
      {"~(G-1)", "1"},
      {"~K", "1"},
      {"~L", "0"},
      {"L&G|~C", "1"},
      {"~M", "!Invalid type cast."},
  };
  Provider.Variables = {
      {"A", "1.5"},           {"B", "2.5"},         {"C", "0"},  {"D", "abc"},  {"E", "1E300"},
      {"G", "1.234567891"},   {"H", "2.718281828"}, {"K", "-1"}, {"L", "-1.5"}, {"M", "1E19"},
      {"N", "99999.12345678"}};
  Provider.Functions["F"] = [](const std::vector<std::string>& p) { return p[0]; };
  // The first pass uses the standard operators and also checks the fixed results. The second pass
  // registers Truncating last, so it hides the standard "+", and only checks that the carried and
  // written runs agree.
  for (const bool replaced : {false, true}) {
    if (replaced) Expression->AddOperator(std::make_unique<Truncating>(Expression.get()));
    for (const auto& c : cases) {
      SCOPED_TRACE(c.Text);
      Expression->SetText(c.Text);
      std::string carried, written;
      try {
        // Errors are turned into texts with a leading "!" so that results and failures compare in
        // one string.
        carried = Expression->Evaluate();
      } catch (const Exception& e) {
        carried = std::string("!") + e.what();
      }
      // A zero code shows that any failure here is an evaluation error, not a parse error.
      ASSERT_EQ(Expression->ErrorCode, 0);
      try {
        // The reference walks the same compiled tree but writes each operator's result as text and
        // reads it back. For example, 1/3 is written as 0.333333333333333, so "1/3*3" gives
        // 0.999999999999999, and "0.1+0.2=0.3" gives 1.
        written = ReferenceEvaluate(*Expression->Root(), *Expression);
      } catch (const Exception& e) {
        written = std::string("!") + e.what();
      }
      EXPECT_EQ(carried, written);
      if (!replaced) {
        EXPECT_EQ(carried, c.Result);
      }
    }
  }
}

// A variable remembers the number of the last text it read; a text of any remembered length
// that differs from it in one character only is read again.
TEST_F(ExpressionTest, AVariableTextChangedInOneCharacterIsReadAgain) {
  Expression->SetText("A+0");
  // Lengths run to one past the remembered length, so a text longer than what is remembered is
  // covered too.
  for (std::size_t length = 1; length <= TEvalProgram::kRememberedText + 1; ++length) {
    std::string text;
    // The digits cycle through 1 to 9, so setting any one of them to '0' always makes a different
    // text. For example, with length 3, "123" changed at 0 becomes "023".
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('1' + i % 9);
    for (std::size_t changed = 0; changed < length; ++changed) {
      SCOPED_TRACE(text + " then digit " + std::to_string(changed) + " changed");
      Provider.Variables["A"] = text;
      // The expected value is the text read as a float and written back, the same conversion the
      // evaluation applies to a variable.
      ASSERT_EQ(Expression->Evaluate(), FloatToValueText(TextToFloat(text)));
      std::string other = text;
      other[changed] = '0';
      Provider.Variables["A"] = other;
      ASSERT_EQ(Expression->Evaluate(), FloatToValueText(TextToFloat(other)));
    }
  }
}

// Compile lays out the evaluation order with the tree; an operator list changed after it still
// reaches the evaluation.
TEST_F(ExpressionTest, OperatorListChangesAfterACompileReachTheEvaluation) {
  Expression->SetText("2*3");
  ASSERT_TRUE(Expression->Compile());
  Expression->DeleteOperator(Expression->FindOperator("*"));
  // The tree built by Compile still names "*" and fails at evaluation, at position 2.
  EXPECT_RAISES(Expression->Evaluate(), Positioned("Undefined operator: \"*\"", 2));
  Expression->SetText("2*3");
  // Once "*" is gone the same text no longer parses: the "*" at 2 is now an unexpected character.
  EXPECT_RAISES(Expression->Evaluate(), "Unexpected character.\r\n2");
  Expression->SetText("1+2");
  ASSERT_TRUE(Expression->Compile());
  // Evaluating a compiled text twice must give the same answer.
  EXPECT_EQ(Expression->Evaluate(), "3");
  EXPECT_EQ(Expression->Evaluate(), "3");
}

TEST_F(ExpressionTest, AMessageOpenDuringEvaluationCannotFreeTheTree) {
  // The message window runs code while it is open, as a nested event loop would: a second
  // use of the same expression object raises instead of freeing the tree being evaluated.
  RecordingMessageWindow window;
  Provider.Functions["USERMSG"] = [](const std::vector<std::string>& p) {
    return EvalUserMsg(p.at(0));
  };
  std::vector<std::string> nested;
  // Both a new text and a second evaluation, attempted while the outer evaluation is still under
  // way, must raise kExpressionInUse rather than run.
  window.OnShow = [&](const std::string&) {
    for (auto use : {0, 1}) {
      try {
        if (use == 0) Expression->SetText("2");
        if (use == 1) Expression->Evaluate();
        nested.push_back("nothing raised");
      } catch (const Exception& e) {
        nested.push_back(e.what());
      }
    }
  };
  // The message function's answer counts as 0 under "+", so the sum is 1.
  EXPECT_EQ(Eval("USERMSG(\"Hi\")+1"), "1");
  EXPECT_EQ(window.Shown, (std::vector<std::string>{"Hi"}));
  EXPECT_EQ(nested, (std::vector<std::string>(2, kExpressionInUse)));
  // Afterwards the object is usable again, also after an evaluation that raised.
  EXPECT_EQ(Eval("1+1"), "2");
  // An evaluation that raised must also release the object, as the following "3" shows.
  EXPECT_RAISES(Eval("1/0"), "Floating point division by zero");
  EXPECT_EQ(Eval("3"), "3");
}

TEST(EvalTokens, CloneAndChildListsAreSelfContained) {
  auto expression = CreateStandardExpression();
  TEvalToken root(expression.get(), nullptr, "1-(2*3)", 1);
  // ParseChildren runs only if Parse succeeds; together they build the whole tree under the root.
  ASSERT_TRUE(root.Parse() && root.ParseChildren());
  TEvalToken holder(expression.get(), nullptr, "", 1);
  // The copy is deep and keeps the positions from the root's text: "-" at 2, "*" at 5. Its
  // children's parents point at the copy and the copy's parent at the holder, and it evaluates on
  // its own to 1-6 = -5.
  TEvalToken* copy = holder.CloneChild(root);
  EXPECT_EQ(Dump(*copy), "-@2(1@1,*@5(2@4,3@6))");
  EXPECT_EQ(copy->Parent, &holder);
  EXPECT_EQ(copy->Children(1)->Parent, copy);
  EXPECT_EQ(copy->Evaluate(), "-5");
  EXPECT_EQ(holder.IndexOfChild(copy), 0);
  // After the deletion the child list is empty, and index 0 must raise out of bounds.
  holder.DeleteChild(copy);
  EXPECT_EQ(holder.ChildCount(), 0);
  EXPECT_RAISES(holder.Children(0), "List index out of bounds (0)");
  // An unparsed token parses itself when evaluated.
  TEvalToken lazy(expression.get(), nullptr, "2*(1+1)", 1);
  // This token was never parsed; Evaluate parses it first, giving 2*2 = 4.
  EXPECT_EQ(lazy.Evaluate(), "4");
}

}  // namespace
