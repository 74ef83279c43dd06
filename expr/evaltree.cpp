// The token tree of an expression text and its parser.

#include "expr/evaltree.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "expr/evalops.h"
#include "expr/evalprogram.h"
#include "expr/evalscan.h"
#include "expr/typecvt.h"
#include "platform/errors.h"

namespace {

using scan::At;
using scan::IsBlank;
using scan::Range;
using scan::Within;

// The text of the part an empty text reads as: an empty string constant.
constexpr std::string_view kEmptyConstant = "\"\"";

[[noreturn]] void RaiseListIndex(int index) {
  throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

// Reads the operator name at Pos: one character, or two for "<=" and ">=". Pos moves past it;
// an unknown name raises with Pos on its last character.
TEvalOperator* ReadOperatorName(const TEvalExpression& expression, std::string_view text,
                                int& pos) {
  const char c = At(text, pos);
  const bool pair = (c == '<' || c == '>') && Within(text, pos + 1) && At(text, pos + 1) == '=';
  const int size = pair ? 2 : 1;
  TEvalOperator* op = expression.FindOperator(Range(text, pos, pos + size));
  if (!op) {
    pos += size - 1;
    throw Exception(kUnexpectedCharacter);
  }
  pos += size;
  return op;
}

// True when the operand text of a unary node, chain[k..], would parse as another unary node:
// it starts with a one-character unary operator that the operator reader takes alone.
bool ChainsAnotherUnary(const TEvalExpression& expression, std::string_view chain, std::size_t k) {
  const char c = chain[k];
  if ((c == '<' || c == '>') && k + 1 < chain.size() && chain[k + 1] == '=') return false;
  return expression.IsUnaryOperator(std::string_view(&c, 1));
}

// Tokens are parsed one after the other. The working lists of a parse and the result token of
// a single part are kept for the next parse, so that parsing allocates little more than the
// tree it builds.
constexpr std::size_t kSpareLimit = 256;
thread_local std::vector<TEvalPart> spare_parts;
thread_local std::unique_ptr<TEvalToken> spare_token;
thread_local std::vector<std::unique_ptr<TEvalToken>> spare_operands;
thread_local std::vector<TEvalPart*> spare_operators;

std::unique_ptr<TEvalToken> NewToken(TEvalExpression* expression, TEvalToken* parent,
                                     std::string text, std::int32_t position) {
  if (!spare_token)
    return std::make_unique<TEvalToken>(expression, parent, std::move(text), position);
  std::unique_ptr<TEvalToken> token = std::move(spare_token);
  token->Expression = expression;
  token->Parent = parent;
  token->Text = std::move(text);
  token->Position = position;
  token->Kind = tkUnparsed;
  token->Depth = 0;
  return token;
}

// The kind of a text that the parser would read as one bare operand and classify at once: one
// identifier (a variable) or one numeric constant, as the scanners read them; tkUnparsed for any
// other text, which is parsed.
TEvalTokenKind PlainOperandKind(std::string_view text) {
  if (text.empty()) return tkUnparsed;
  int pos = 1;
  TEvalTokenKind kind;
  switch (OperandStart(text[0])) {
    case osIdentifier:
      SkipIdentifier(text, pos);
      kind = tkVariable;
      break;
    case osNumber:
      try {
        SkipNumber(text, pos);
      } catch (const Exception&) {
        return tkUnparsed;  // the parse raises the scanner's error
      }
      kind = tkConstant;
      break;
    default:
      return tkUnparsed;
  }
  return Within(text, pos) ? tkUnparsed : kind;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TEvalToken

TEvalToken::TEvalToken(TEvalExpression* Expression, TEvalToken* Parent, std::string Text,
                       std::int32_t Position)
    : Parent(Parent), Expression(Expression), Position(Position), Text(std::move(Text)) {}

namespace {

// A list of tokens taken last in, first out, by the walks over a tree that must not recurse (a
// left-leaning operator chain can be as deep as the text is long). The first tokens stand in a
// small array of its own, and only a larger tree needs an allocated list.
class PendingTokens {
 public:
  void Push(TEvalToken* Token) {
    if (Count < kLocal && More.empty()) {
      Local[Count++] = Token;
    } else {
      More.push_back(Token);
    }
  }
  // The last token pushed and not taken yet; nullptr when none is left.
  TEvalToken* Pop() {
    if (!More.empty()) {
      TEvalToken* token = More.back();
      More.pop_back();
      return token;
    }
    return Count > 0 ? Local[--Count] : nullptr;
  }

 private:
  static constexpr std::size_t kLocal = 32;
  TEvalToken* Local[kLocal];
  std::size_t Count = 0;
  std::vector<TEvalToken*> More;
};

}  // namespace

TEvalToken::~TEvalToken() {
  // The subtree is freed token by token, each one's children taken off it first.
  if (ChildList.empty()) return;
  PendingTokens pending;
  auto take_children = [&pending](TEvalToken& token) {
    for (auto& child : token.ChildList) pending.Push(child.release());
    token.ChildList.clear();
  };
  take_children(*this);
  while (TEvalToken* token = pending.Pop()) {
    take_children(*token);
    delete token;
  }
}

TEvalToken* TEvalToken::AddChild(std::string Text, std::int32_t Position) {
  ChildList.push_back(std::make_unique<TEvalToken>(Expression, this, std::move(Text), Position));
  return ChildList.back().get();
}

int TEvalToken::IndexOfChild(const TEvalToken* Token) const {
  for (int i = ChildCount() - 1; i >= 0; --i)
    if (ChildList[static_cast<std::size_t>(i)].get() == Token) return i;
  return -1;
}

void TEvalToken::DeleteChild(const TEvalToken* Token) {
  const int index = IndexOfChild(Token);
  if (index >= 0) ChildList.erase(ChildList.begin() + index);
}

void TEvalToken::ClearChildren() {
  // Through a detached token, so that a deep subtree is freed without recursion.
  TEvalToken holder(Expression, nullptr, std::string(), 0);
  holder.ChildList = std::move(ChildList);
  ChildList.clear();
}

TEvalToken* TEvalToken::Children(int Index) const {
  if (Index < 0 || Index >= ChildCount()) RaiseListIndex(Index);
  return ChildList[static_cast<std::size_t>(Index)].get();
}

TEvalToken* TEvalToken::CloneChild(const TEvalToken& Source) {
  struct Pending {
    const TEvalToken* Source;
    TEvalToken* Parent;
  };
  TEvalToken* first = nullptr;
  std::vector<Pending> pending{{&Source, this}};
  while (!pending.empty()) {
    const Pending item = pending.back();
    pending.pop_back();
    TEvalToken* copy = item.Parent->AddChild(item.Source->Text, item.Source->Position);
    copy->Kind = item.Source->Kind;
    copy->Depth = item.Source->Depth;
    if (!first) first = copy;
    // Reserve first so that children are appended in their order while popped in reverse.
    copy->ChildList.reserve(item.Source->ChildList.size());
    for (auto it = item.Source->ChildList.rbegin(); it != item.Source->ChildList.rend(); ++it)
      pending.push_back({it->get(), copy});
  }
  return first;
}

bool TEvalToken::Parse() {
  if (Kind != tkUnparsed) return true;
  if (!ChildList.empty()) ClearChildren();
  if (Expression->ErrorCode == 0 && Depth <= kMaxNesting) {
    const TEvalTokenKind plain = PlainOperandKind(Text);
    if (plain != tkUnparsed) {
      Kind = plain;
      return true;
    }
  }
  TEvalParser parser(this);
  if (!parser.Parse()) return false;
  TEvalToken& result = *parser.Result;
  Kind = result.Kind;
  Position = result.Position;
  Text = std::move(result.Text);
  Depth = result.Depth;
  ChildList = std::move(result.ChildList);
  result.ChildList.clear();
  for (auto& child : ChildList) child->Parent = this;
  if (!spare_token) spare_token = std::move(parser.Result);
  return true;
}

bool TEvalToken::ParseChildren() {
  PendingTokens pending;
  auto push_children = [&pending](TEvalToken& token) {
    for (auto it = token.ChildList.rbegin(); it != token.ChildList.rend(); ++it)
      pending.Push(it->get());
  };
  bool ok = true;
  push_children(*this);
  while (TEvalToken* token = pending.Pop()) {
    if (!token->Parse()) {
      ok = false;
      continue;
    }
    push_children(*token);
  }
  return ok;
}

std::string TEvalToken::Evaluate() {
  // Any token still unparsed in this subtree is parsed first, depth first.
  std::vector<TEvalToken*> pending{this};
  while (!pending.empty()) {
    TEvalToken* token = pending.back();
    pending.pop_back();
    if (token->Kind == tkUnparsed && (!token->Parse() || !token->ParseChildren()))
      throw Exception(PositionedMessage(Expression->ErrorMessage, Expression->ErrorPosition));
    for (auto& child : token->ChildList) pending.push_back(child.get());
  }
  TEvalProgram program;
  program.Build(*this, *Expression);
  TEvalRunner runner;
  return runner.Run(*Expression, program);
}

// ---------------------------------------------------------------------------------------------
// TEvalParser

TEvalParser::TEvalParser(TEvalToken* Token) : Token(Token) {
  PartList.swap(spare_parts);
}

TEvalParser::~TEvalParser() {
  // Only an ordinary size is kept, not the lists of one huge text.
  PartList.clear();
  if (PartList.capacity() > spare_parts.capacity() && PartList.capacity() <= kSpareLimit)
    PartList.swap(spare_parts);
}

TEvalPart& TEvalParser::AddPart(std::string_view Text, bool IsOperator, std::int32_t Position) {
  TEvalPart& part = PartList.emplace_back();
  part.Parser = this;
  part.IsOperator = IsOperator;
  part.Text = Text;
  part.Position = Position;
  return part;
}

std::string_view TEvalParser::Join(std::string_view First, std::string_view Second) {
  std::string& joined = Joined.emplace_back();
  joined.reserve(First.size() + Second.size());
  joined += First;
  joined += Second;
  return joined;
}

int TEvalParser::IndexOfPart(const TEvalPart* Part) const {
  for (int i = PartCount() - 1; i >= 0; --i)
    if (&PartList[static_cast<std::size_t>(i)] == Part) return i;
  return -1;
}

void TEvalParser::DeletePart(const TEvalPart* Part) {
  const int index = IndexOfPart(Part);
  if (index >= 0) PartList.erase(PartList.begin() + index);
}

TEvalPart& TEvalParser::Parts(int Index) {
  if (Index < 0 || Index >= PartCount()) RaiseListIndex(Index);
  return PartList[static_cast<std::size_t>(Index)];
}

void TEvalParser::SetErrorMessage(const std::string& Message) {
  Token->Expression->ErrorMessage = Message;
}
std::int32_t TEvalParser::GetErrorCode() const {
  return Token->Expression->ErrorCode;
}
void TEvalParser::SetErrorCode(std::int32_t Code) {
  Token->Expression->ErrorCode = Code;
}
void TEvalParser::SetErrorPosition(std::int32_t Position) {
  Token->Expression->ErrorPosition = Position;
}

bool TEvalParser::Fail(const char* Message, std::int32_t Position) {
  SetErrorCode(kParseErrorCode);
  SetErrorMessage(Message);
  SetErrorPosition(Position);
  return false;
}

std::string_view TEvalParser::ReadOperand(std::string_view Text, int& Pos, bool KeepBrackets) {
  const int start = Pos;
  const TOperandStart kind = OperandStart(At(Text, Pos));
  if (kind == osBracket) {
    ++Pos;
    SkipBalanced(Text, Pos, true);
    if (!Within(Text, Pos) || At(Text, Pos) != ')') throw Exception(kUnclosedBrackets);
    ++Pos;
    if (!KeepBrackets) {
      PartBracketed = true;
      return Range(Text, start + 1, Pos - 1);
    }
    return Range(Text, start, Pos);
  }
  if (kind == osString) {
    SkipStringConstant(Text, Pos);
    return Range(Text, start, Pos);
  }
  if (kind == osNumber) {
    SkipNumber(Text, Pos);
    return Range(Text, start, Pos);
  }
  SkipIdentifier(Text, Pos);
  const int name_end = Pos;
  while (Within(Text, Pos) && IsBlank(At(Text, Pos))) ++Pos;
  if (!Within(Text, Pos) || At(Text, Pos) != '(') return Range(Text, start, name_end);
  // A call: the name and its bracketed parameters, without the blanks between them.
  const int open = Pos++;
  SkipBalanced(Text, Pos, false);
  if (!Within(Text, Pos)) throw Exception(kUnterminatedParams);
  ++Pos;
  if (open == name_end) return Range(Text, start, Pos);
  return Join(Range(Text, start, name_end), Range(Text, open, Pos));
}

std::string_view TEvalParser::ReadPart(std::string_view Text, int& Pos, bool OperatorMode,
                                       bool KeepBrackets) {
  PartBracketed = false;
  PartOperator = nullptr;
  if (!Within(Text, Pos)) throw Exception(kInvalidOffset);
  const TEvalExpression& expression = *Token->Expression;
  if (OperandStart(At(Text, Pos)) != osOperator) {
    const std::string_view operand = ReadOperand(Text, Pos, KeepBrackets);
    if (OperatorMode) throw Exception(kExpectingBinary);
    return operand;
  }
  const int start = Pos;
  TEvalOperator* op = ReadOperatorName(expression, Text, Pos);
  if (OperatorMode) {
    if (!op->Binary) throw Exception(kExpectingBinary);
    PartOperator = op;
    return Range(Text, start, Pos);
  }
  // A unary operator takes the single operand after it at once, brackets kept; a chain of
  // them ("--A") is read in one loop. The names and the operand stand side by side.
  for (;;) {
    if (!op->Unary) throw Exception(kMisplacedOperator);
    if (!Within(Text, Pos)) throw Exception(kInvalidOffset);
    if (OperandStart(At(Text, Pos)) != osOperator) break;
    op = ReadOperatorName(expression, Text, Pos);
  }
  const int operand_start = Pos;
  const std::string_view operand = ReadOperand(Text, Pos, true);
  PartBracketed = false;
  const std::string_view names = Range(Text, start, operand_start);
  if (operand.data() == names.data() + names.size())
    return std::string_view(names.data(), names.size() + operand.size());
  return Join(names, operand);
}

bool TEvalParser::Parse() {
  Result.reset();
  PartList.clear();
  Joined.clear();
  if (Token->Kind != tkUnparsed) return true;
  int depth = Token->Depth;
  if (GetErrorCode() == 0 && depth > kMaxNesting) return Fail(kTooDeeplyNested, Token->Position);

  // The text of the current pass: the token's own text, or the content of the brackets
  // stripped so far, a range of it.
  std::string_view text = Token->Text;
  std::int32_t base = Token->Position - 1;
  for (bool first_pass = true;; first_pass = false) {
    std::size_t end = text.size();
    while (end > 0 && IsBlank(text[end - 1])) --end;
    std::size_t begin = 0;
    while (begin < end && IsBlank(text[begin])) ++begin;
    text = text.substr(begin, end - begin);
    base += static_cast<std::int32_t>(begin);

    PartList.clear();
    int pos = 1;
    bool operator_mode = false;
    while (Within(text, pos) && GetErrorCode() == 0) {
      const int start = pos;
      std::string_view part_text;
      try {
        part_text = ReadPart(text, pos, operator_mode, false);
      } catch (const Exception& e) {
        return Fail(e.what(), base + pos);
      }
      // A bracket part stands at its content, the character after the "(".
      TEvalPart& part = AddPart(part_text, operator_mode, base + start + (PartBracketed ? 1 : 0));
      part.Bracketed = PartBracketed;
      part.Operator = PartOperator;
      while (Within(text, pos) && IsBlank(At(text, pos))) ++pos;
      operator_mode = !operator_mode;
    }
    // A single bracket part is parsed again without its brackets, until none is left; any other
    // single part would read the same once more. The content differs from the text of its pass
    // (it is shorter), except for the empty content of "()" in the first pass, which stays.
    if (PartList.size() != 1 || !PartList[0].Bracketed) break;
    if (first_pass && PartList[0].Text.empty()) break;
    if (++depth > kMaxNesting) return Fail(kTooDeeplyNested, PartList[0].Position);
    text = PartList[0].Text;
    base = PartList[0].Position - 1;
  }

  if (PartList.empty()) AddPart(kEmptyConstant, false, base + 1);
  if (PartList.size() % 2 == 0)
    return Fail(kOperatorWithoutOperand, base + static_cast<std::int32_t>(text.size()));
  if (PartList.size() == 1) return Classify(PartList[0], depth);
  BuildTree(depth);
  return true;
}

bool TEvalParser::Classify(TEvalPart& Part, int Depth) {
  TEvalExpression* expression = Token->Expression;
  const std::string_view text = Part.Text;
  const char first = text.empty() ? '\0' : text[0];
  const TOperandStart start = OperandStart(first);
  auto make = [&](TEvalTokenKind kind, std::string_view own) -> TEvalToken& {
    Result = NewToken(expression, Token->Parent, std::string(own), Part.Position);
    Result->Kind = kind;
    Result->Depth = Depth;
    return *Result;
  };
  if (text.empty() || start == osString || start == osNumber) {
    make(tkConstant, text);
    return true;
  }
  if (start == osIdentifier) {
    int pos = 1;
    SkipIdentifier(text, pos);
    if (!Within(text, pos)) {
      make(tkVariable, text);
      return true;
    }
    if (At(text, pos) != '(') return Fail(kInvalidCharacter, Part.Position + pos - 1);
    // The arguments are read from the part's text, the name stays.
    TEvalToken& result = make(tkFunction, Range(text, 1, pos));
    ++pos;
    try {
      while (Within(text, pos) && At(text, pos) != ')') {
        const int start = pos;
        SkipBalanced(text, pos, true);
        result.AddChild(std::string(Range(text, start, pos)), Part.Position + start - 1)->Depth =
            Depth + 1;
        if (Within(text, pos) && At(text, pos) == ',') ++pos;
      }
    } catch (const Exception& e) {
      return Fail(e.what(), Part.Position + pos - 1);
    }
    return true;
  }
  if (expression->IsUnaryOperator(std::string_view(&first, 1))) {
    // A chain of unary operators ("--A") is a chain of one-operand nodes, each exactly what
    // parsing its operand text would give. They are built here in one pass, down to the
    // nesting bound, instead of re-reading the rest of the chain once per level; the operand,
    // or the level beyond the bound (which fails when it is parsed), is left to its own parse.
    TEvalToken& result = make(tkOperator, text.substr(0, 1));
    TEvalToken* node = &result;
    std::size_t k = 1;
    while (k < text.size() && Depth + static_cast<int>(k) <= kMaxNesting &&
           ChainsAnotherUnary(*expression, text, k)) {
      TEvalToken* link = node->AddChild(std::string(1, text[k]), Part.Position + k);
      link->Kind = tkOperator;
      link->Depth = Depth + static_cast<int>(k);
      node = link;
      ++k;
    }
    node->AddChild(std::string(text.substr(k)), Part.Position + k)->Depth =
        Depth + static_cast<int>(k);
    return true;
  }
  return Fail(kCannotDetermineToken, Part.Position);
}

void TEvalParser::BuildTree(int Depth) {
  // The root of a range is its rightmost operator of lowest priority, so every binary operator
  // associates to the left: the operator-precedence reduction below builds exactly that tree
  // in one pass, however long the chain.
  TEvalExpression* expression = Token->Expression;
  std::vector<std::unique_ptr<TEvalToken>>& operands = spare_operands;
  std::vector<TEvalPart*>& operators = spare_operators;
  operands.clear();
  operators.clear();
  auto reduce = [&] {
    TEvalPart& op = *operators.back();
    operators.pop_back();
    // Each operator part becomes one node: its text is copied there.
    std::unique_ptr<TEvalToken> node =
        NewToken(expression, nullptr, std::string(op.Text), op.Position);
    node->Kind = tkOperator;
    node->Depth = Depth;
    std::unique_ptr<TEvalToken> right = std::move(operands.back());
    operands.pop_back();
    std::unique_ptr<TEvalToken> left = std::move(operands.back());
    operands.pop_back();
    left->Parent = node.get();
    right->Parent = node.get();
    node->ChildList.reserve(2);
    node->ChildList.push_back(std::move(left));
    node->ChildList.push_back(std::move(right));
    operands.push_back(std::move(node));
  };
  for (std::size_t i = 0; i < PartList.size(); ++i) {
    TEvalPart& part = PartList[i];
    if (i % 2 == 0) {
      auto leaf =
          std::make_unique<TEvalToken>(expression, nullptr, std::string(part.Text), part.Position);
      leaf->Depth = Depth + (part.Bracketed ? 1 : 0);
      operands.push_back(std::move(leaf));
      continue;
    }
    while (!operators.empty() && operators.back()->Operator->Priority >= part.Operator->Priority)
      reduce();
    operators.push_back(&part);
  }
  while (!operators.empty()) reduce();
  Result = std::move(operands.back());
  operands.pop_back();
  if (operands.capacity() > kSpareLimit) std::vector<std::unique_ptr<TEvalToken>>().swap(operands);
  if (operators.capacity() > kSpareLimit) std::vector<TEvalPart*>().swap(operators);
  Result->Parent = Token->Parent;
}

std::string PositionedMessage(const std::string& Message, std::int32_t Position) {
  return Message + "\r\n" + std::to_string(Position);
}
