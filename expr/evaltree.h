#pragma once

// The token tree of an expression text and its parser.
//
// Parsing works one level at a time. A token's text is split into alternating operand and
// operator parts (brackets and unary operators fold into their operand part); the operator of
// lowest priority becomes the token, every operand part an unparsed child parsed in turn. The
// expression parses its root token and then the children, depth first and left to right, so
// that the first error in that order stands. Brackets and unary chains are bounded at
// kMaxNesting levels; every walk over a tree (parse, copy, free) keeps its own list instead of
// recursing, so that a long operator chain cannot exhaust the stack.

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "expr/eval.h"

// Parser messages (byte-exact).
inline constexpr const char* kInvalidOffset = "Invalid offset.";
inline constexpr const char* kUnclosedBrackets = "Unclosed brackets.";
inline constexpr const char* kUnterminatedParams = "Unterminated list of parameters.";
inline constexpr const char* kUnexpectedCharacter = "Unexpected character.";
inline constexpr const char* kMisplacedOperator = "Misplaced operator.";
inline constexpr const char* kExpectingBinary = "Expecting binary operator.";
inline constexpr const char* kOperatorWithoutOperand =
    "Unterminated expression - operator without operand";
inline constexpr const char* kCannotDetermineToken = "Cannot determine token type.";
inline constexpr const char* kInvalidCharacter = "Invalid character.";
inline constexpr const char* kInvalidTokenOrder = "Invalid token order.";
inline constexpr const char* kTooDeeplyNested = "Expression is too deeply nested.";
// Evaluation messages of tokens; the first three are followed by the name in double quotes.
inline constexpr const char* kUndefinedOperator = "Undefined operator: ";
inline constexpr const char* kInvalidOperatorCall = "Invalid operator call: ";
inline constexpr const char* kInvalidVariableNamePrefix = "Invalid variable name: ";
inline constexpr const char* kInvalidFunctionNamePrefix = "Invalid function name: ";
inline constexpr const char* kNoProvider = "Function and variable provider is not available.";

// An error message with the position it stands at, as the expression's errors are raised.
std::string PositionedMessage(const std::string& Message, std::int32_t Position);

// Brackets (grouping and call brackets) and unary operators may enclose a point of the text at
// most this many levels deep.
inline constexpr int kMaxNesting = 256;

enum TEvalTokenKind : std::uint8_t {
  tkOperator = 0,
  tkConstant = 1,
  tkVariable = 2,
  tkFunction = 3,
  tkUnparsed = 4,
};

class TEvalParser;

// One scanned part of a token's text. A plain value record held by value in its parser; its
// text is a range of the text being parsed (or of a part the parser joined), valid while the
// parse lasts.
struct TEvalPart {
  TEvalParser* Parser = nullptr;
  bool IsOperator = false;  // read in operator position
  std::string_view Text;
  std::int32_t Position = 0;
  // The part was a bracket whose brackets were stripped (its text is the content).
  bool Bracketed = false;
  // The operator an operator part names.
  TEvalOperator* Operator = nullptr;
};
// One node of the tree. Text by kind: the text still to parse (tkUnparsed), the operator's name,
// the constant as written, the variable name, the function name without brackets.
class TEvalToken {
 public:
  TEvalToken(TEvalExpression* Expression, TEvalToken* Parent, std::string Text,
             std::int32_t Position);
  // Frees the whole subtree without recursion.
  ~TEvalToken();
  TEvalToken(const TEvalToken&) = delete;
  TEvalToken& operator=(const TEvalToken&) = delete;

  // Appends an unparsed child with this token as parent and answers it.
  TEvalToken* AddChild(std::string Text, std::int32_t Position);
  // Searched from the last child; -1 when absent.
  int IndexOfChild(const TEvalToken* Token) const;
  void DeleteChild(const TEvalToken* Token);
  void ClearChildren();
  // Raises EListError "List index out of bounds (%d)" outside the list.
  TEvalToken* Children(int Index) const;
  int ChildCount() const { return static_cast<int>(ChildList.size()); }
  // Appends a deep copy of Source (text, position, kind, children).
  TEvalToken* CloneChild(const TEvalToken& Source);

  // Parses this token's text one level; true at once for a parsed token.
  bool Parse();
  // Parses every child, depth first and left to right; false when any parse failed (the walk
  // goes on; the first failure's message and position stand).
  bool ParseChildren();
  // The value text of this subtree; an unparsed token is parsed first.
  std::string Evaluate();

  TEvalToken* Parent;           // not owned; nullptr for the root
  TEvalExpression* Expression;  // not owned
  TEvalTokenKind Kind = tkUnparsed;
  std::int32_t Position;
  std::string Text;
  // Brackets and unary operators enclosing this token's text.
  int Depth = 0;

 private:
  friend class TEvalParser;
  std::vector<std::unique_ptr<TEvalToken>> ChildList;
};

// The parser of one token's text. A working object: a token creates one for each parse and
// takes over (moves) the tree it builds. Parts are read as ranges of the token's text, without a
// copy; a token built from a part copies its text once.
class TEvalParser {
 public:
  explicit TEvalParser(TEvalToken* Token);
  ~TEvalParser();
  TEvalParser(const TEvalParser&) = delete;
  TEvalParser& operator=(const TEvalParser&) = delete;

  TEvalPart& AddPart(std::string_view Text, bool IsOperator, std::int32_t Position);
  // Searched from the last part; -1 when absent.
  int IndexOfPart(const TEvalPart* Part) const;
  void DeletePart(const TEvalPart* Part);
  void ClearParts() { PartList.clear(); }
  // Raises EListError "List index out of bounds (%d)" outside the list.
  TEvalPart& Parts(int Index);
  int PartCount() const { return static_cast<int>(PartList.size()); }

  // Reads one part at Pos (1-based in Text). Raises the parse messages; the position of a
  // failure is Pos at the moment it is raised.
  std::string_view ReadPart(std::string_view Text, int& Pos, bool OperatorMode, bool KeepBrackets);
  // Parses the owner token's text into Result; false (with the expression's error set) on
  // failure. Never raises the parse errors.
  bool Parse();

  void SetErrorMessage(const std::string& Message);
  std::int32_t GetErrorCode() const;
  void SetErrorCode(std::int32_t Code);
  void SetErrorPosition(std::int32_t Position);

  TEvalToken* Token;                   // the owner; not owned
  std::unique_ptr<TEvalToken> Result;  // the token built by the last parse

 private:
  bool Fail(const char* Message, std::int32_t Position);
  bool Classify(TEvalPart& Part, int Depth);
  void BuildTree(int Depth);
  std::string_view ReadOperand(std::string_view Text, int& Pos, bool KeepBrackets);
  // Keeps a part whose text is not one range of the text read (a call name written apart from
  // its brackets) and answers its text.
  std::string_view Join(std::string_view First, std::string_view Second);

  std::vector<TEvalPart> PartList;
  // A list, whose strings stay in place and which allocates nothing until a part is joined.
  std::list<std::string> Joined;
  // What the last ReadPart found besides its text.
  bool PartBracketed = false;
  TEvalOperator* PartOperator = nullptr;
};
