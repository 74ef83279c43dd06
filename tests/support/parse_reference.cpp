// The reference parser: the level parser with copied part texts and scanners of its own.

#include "tests/support/parse_reference.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "expr/evalops.h"
#include "expr/evalscan.h"
#include "expr/typecvt.h"
#include "platform/errors.h"

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsNumberChar(char c) {
  return IsDigit(c) || c == '.';
}
// Positions are 1-based, as error positions are: Within accepts 1 to size, and At reads the
// character at such a position.
bool Within(const std::string& text, int pos) {
  return pos >= 1 && static_cast<std::size_t>(pos) <= text.size();
}
char At(const std::string& text, int pos) {
  return text[static_cast<std::size_t>(pos) - 1];
}
// Takes the 1-based half-open range from to to, so Slice("abc", 2, 4) is "bc".
std::string Slice(const std::string& text, int from, int to) {
  return text.substr(static_cast<std::size_t>(from) - 1, static_cast<std::size_t>(to - from));
}

// The scanners, as the language reads identifiers, numbers, strings and bracketed text.
void SkipNumber(const std::string& text, int& pos) {
  // Reads digits and dots; a second dot raises with pos left on it, so "1.2.3" stops at its second
  // dot.
  bool separator = false;
  while (Within(text, pos) && IsNumberChar(At(text, pos))) {
    if (At(text, pos) == '.') {
      if (separator) throw Exception(kOneDecimalSeparator);
      separator = true;
    }
    ++pos;
  }
}
// Starts on the opening quote and leaves pos just past the closing one; a backslash makes the next
// character ordinary, so an escaped quote does not end the string.
void SkipString(const std::string& text, int& pos) {
  ++pos;
  bool escaped = false;
  while (Within(text, pos)) {
    const char c = At(text, pos++);
    if (escaped) {
      escaped = false;
    } else if (c == '\\') {
      escaped = true;
    } else if (c == '"') {
      return;
    }
  }
  throw Exception(kUnterminatedString);
}
// Stops on a ')' at depth 0, on a ',' there when stop_at_comma is set, or at the end of the text
// without error. Numbers, strings and identifiers are skipped whole, so brackets and commas inside
// a string never count.
void SkipBalanced(const std::string& text, int& pos, bool stop_at_comma) {
  int depth = 0;
  while (Within(text, pos)) {
    const char c = At(text, pos);
    if (depth == 0 && (c == ')' || (c == ',' && stop_at_comma))) return;
    if (IsNumberChar(c)) {
      SkipNumber(text, pos);
    } else if (c == '"') {
      SkipString(text, pos);
    } else if (IsIdentifierStart(static_cast<unsigned char>(c))) {
      while (Within(text, pos) && IsIdentifierChar(static_cast<unsigned char>(At(text, pos))))
        ++pos;
    } else {
      if (c == '(') ++depth;
      if (c == ')') --depth;
      ++pos;
    }
  }
}
std::string ReadBalanced(const std::string& text, int& pos, bool stop_at_comma) {
  if (!Within(text, pos)) return std::string();
  const int start = pos;
  SkipBalanced(text, pos, stop_at_comma);
  return Slice(text, start, pos);
}
// The first character is taken without a check, since callers only come here on an identifier
// start.
std::string ReadIdentifierAt(const std::string& text, int& pos) {
  const int start = pos++;
  while (Within(text, pos) && IsIdentifierChar(static_cast<unsigned char>(At(text, pos)))) ++pos;
  return Slice(text, start, pos);
}
std::string ReadNumberAt(const std::string& text, int& pos) {
  const int start = pos;
  SkipNumber(text, pos);
  return Slice(text, start, pos);
}
std::string ReadStringAt(const std::string& text, int& pos) {
  const int start = pos;
  SkipString(text, pos);
  return Slice(text, start, pos);
}

bool StartsOperand(char c) {
  return c == '(' || c == '"' || c == '.' || IsDigit(c) ||
         IsIdentifierStart(static_cast<unsigned char>(c));
}

// Children are indexes into Parser::Nodes rather than pointers, because adding a node can move the
// vector's storage.
struct Node {
  TEvalTokenKind Kind = tkUnparsed;
  int Depth = 0;
  std::int32_t Position = 0;
  std::string Text;
  std::vector<std::size_t> Children;
};

// One piece of a level's text: either an operand, which may be a run of unary operators with their
// operand, or a binary operator between two operands.
struct Part {
  bool IsOperator = false;
  std::string Text;
  std::int32_t Position = 0;
  bool Bracketed = false;
  TEvalOperator* Operator = nullptr;
};

class Parser {
 public:
  Parser(const TEvalExpression& expression, TParseOutcome& outcome)
      : Expression(expression), Outcome(outcome) {}

  std::vector<Node> Nodes;

  // Parses node `index` one level: its kind, text and children change in place.
  bool ParseNode(std::size_t index);

 private:
  const TEvalExpression& Expression;
  TParseOutcome& Outcome;
  std::vector<Part> Parts;
  // Side results of the last ReadPart: whether the operand was a bracket whose content came back
  // without the brackets, and the binary operator found in operator mode.
  bool PartBracketed = false;
  TEvalOperator* PartOperator = nullptr;

  // Records the error in the outcome and returns false, so callers can return its result directly.
  bool Fail(const char* message, std::int32_t position) {
    Outcome.Code = kParseErrorCode;
    Outcome.Message = message;
    Outcome.Position = position;
    return false;
  }
  std::size_t Add(std::string text, std::int32_t position, int depth) {
    Node node;
    node.Text = std::move(text);
    node.Position = position;
    node.Depth = depth;
    Nodes.push_back(std::move(node));
    return Nodes.size() - 1;
  }
  // "<=" and ">=" are read as one name, and any other operator is one character. An unknown name
  // raises with pos on its last character, so for a pair the error points at the '='.
  TEvalOperator* ReadOperatorName(const std::string& text, int& pos, std::string& name) {
    const char c = At(text, pos);
    const bool pair = (c == '<' || c == '>') && Within(text, pos + 1) && At(text, pos + 1) == '=';
    name.assign(1, c);
    if (pair) name += '=';
    TEvalOperator* op = Expression.FindOperator(name);
    if (!op) {
      pos += static_cast<int>(name.size()) - 1;
      throw Exception(kUnexpectedCharacter);
    }
    pos += static_cast<int>(name.size());
    return op;
  }
  std::string ReadOperand(const std::string& text, int& pos, bool keep_brackets);
  std::string ReadPart(const std::string& text, int& pos, bool operator_mode);
  bool Classify(std::size_t index, Part& part, int depth);
  void BuildTree(std::size_t index, int depth);
};

// A bracket is read up to its matching ')' but stops at a top-level comma, so "(a,b)" raises
// kUnclosedBrackets. For an identifier, blanks before a '(' are dropped and the whole argument
// list, commas included, is kept with the name: "f (a,b)" reads as "f(a,b)".
std::string Parser::ReadOperand(const std::string& text, int& pos, bool keep_brackets) {
  const char c = At(text, pos);
  if (c == '(') {
    ++pos;
    std::string content = ReadBalanced(text, pos, true);
    if (!Within(text, pos) || At(text, pos) != ')') throw Exception(kUnclosedBrackets);
    ++pos;
    if (!keep_brackets) {
      PartBracketed = true;
      return content;
    }
    return "(" + content + ")";
  }
  if (c == '"') return ReadStringAt(text, pos);
  if (c == '.' || IsDigit(c)) return ReadNumberAt(text, pos);
  std::string name = ReadIdentifierAt(text, pos);
  while (Within(text, pos) && IsBlank(At(text, pos))) ++pos;
  if (Within(text, pos) && At(text, pos) == '(') {
    ++pos;
    std::string list = ReadBalanced(text, pos, false);
    if (!Within(text, pos)) throw Exception(kUnterminatedParams);
    ++pos;
    name += "(" + list + ")";
  }
  return name;
}

// In operator mode an operand is read whole before kExpectingBinary is raised, so the operand's
// own errors come first and the reported position is just past it.
std::string Parser::ReadPart(const std::string& text, int& pos, bool operator_mode) {
  PartBracketed = false;
  PartOperator = nullptr;
  if (!Within(text, pos)) throw Exception(kInvalidOffset);
  if (StartsOperand(At(text, pos))) {
    std::string operand = ReadOperand(text, pos, false);
    if (operator_mode) throw Exception(kExpectingBinary);
    return operand;
  }
  std::string name;
  TEvalOperator* op = ReadOperatorName(text, pos, name);
  if (operator_mode) {
    if (!op->Binary) throw Exception(kExpectingBinary);
    PartOperator = op;
    return name;
  }
  // In operand mode a run of unary operators is joined to the operand after it, which keeps its
  // brackets, so "-(a)" is the single unbracketed part "-(a)". An operator that is not unary
  // raises kMisplacedOperator here.
  std::string part;
  for (;;) {
    if (!op->Unary) throw Exception(kMisplacedOperator);
    part += name;
    if (!Within(text, pos)) throw Exception(kInvalidOffset);
    if (StartsOperand(At(text, pos))) break;
    op = ReadOperatorName(text, pos, name);
  }
  part += ReadOperand(text, pos, true);
  PartBracketed = false;
  return part;
}

bool Parser::ParseNode(std::size_t index) {
  // A node that is already parsed, such as an operator node made by BuildTree or by a unary chain,
  // is left as it is.
  if (Nodes[index].Kind != tkUnparsed) return true;
  Nodes[index].Children.clear();
  int depth = Nodes[index].Depth;
  // This check runs only while no error is recorded, so an earlier error is never replaced by it.
  if (Outcome.Code == 0 && depth > kMaxNesting)
    return Fail(kTooDeeplyNested, Nodes[index].Position);

  // This is a copy, because nodes added below can move the storage of Nodes.
  std::string text = Nodes[index].Text;
  // base is the position just before text's first character, so the character at 1-based pos
  // stands at base + pos.
  std::int32_t base = Nodes[index].Position - 1;
  // A level whose only part is a bracket is unwrapped and read again one level deeper: "((a))"
  // takes two more passes and parses a at depth + 2.
  for (bool first_pass = true;; first_pass = false) {
    std::size_t end = text.size();
    while (end > 0 && IsBlank(text[end - 1])) --end;
    std::size_t begin = 0;
    while (begin < end && IsBlank(text[begin])) ++begin;
    text = text.substr(begin, end - begin);
    base += static_cast<std::int32_t>(begin);

    Parts.clear();
    int pos = 1;
    bool operator_mode = false;
    while (Within(text, pos) && Outcome.Code == 0) {
      const int start = pos;
      std::string part_text;
      try {
        part_text = ReadPart(text, pos, operator_mode);
      } catch (const Exception& e) {
        return Fail(e.what(), base + pos);
      }
      Part part;
      part.IsOperator = operator_mode;
      part.Text = std::move(part_text);
      part.Position = base + start + (PartBracketed ? 1 : 0);
      part.Bracketed = PartBracketed;
      part.Operator = PartOperator;
      Parts.push_back(std::move(part));
      while (Within(text, pos) && IsBlank(At(text, pos))) ++pos;
      operator_mode = !operator_mode;
    }
    if (Parts.size() != 1 || !Parts[0].Bracketed) break;
    // "()" alone stays a bracketed empty part and becomes a constant with empty text, while "(())"
    // unwraps down to empty text and takes the "\"\"" constant below.
    if (first_pass && Parts[0].Text.empty()) break;
    if (++depth > kMaxNesting) return Fail(kTooDeeplyNested, Parts[0].Position);
    text = Parts[0].Text;
    base = Parts[0].Position - 1;
  }

  // Empty text becomes the constant "\"\"". Once an error is recorded the part loop reads nothing,
  // so each later node also becomes this constant and no later Fail replaces the first error.
  if (Parts.empty()) Parts.push_back({false, "\"\"", base + 1, false, nullptr});
  // Parts alternate operand and operator, so an even count means the text ends on an operator, and
  // the error stands at the text's last character.
  if (Parts.size() % 2 == 0)
    return Fail(kOperatorWithoutOperand, base + static_cast<std::int32_t>(text.size()));
  if (Parts.size() == 1) {
    Part part = Parts[0];
    return Classify(index, part, depth);
  }
  BuildTree(index, depth);
  return true;
}

bool Parser::Classify(std::size_t index, Part& part, int depth) {
  const std::string text = part.Text;
  const char first = text.empty() ? '\0' : text[0];
  auto set = [&](TEvalTokenKind kind, std::string own) {
    Nodes[index].Kind = kind;
    Nodes[index].Text = std::move(own);
    Nodes[index].Position = part.Position;
    Nodes[index].Depth = depth;
  };
  // A part that starts this way is a number or a string that ReadPart read whole, or the empty
  // text of "()".
  if (text.empty() || first == '"' || first == '.' || IsDigit(first)) {
    set(tkConstant, text);
    return true;
  }
  if (IsIdentifierStart(static_cast<unsigned char>(first))) {
    int pos = 1;
    while (Within(text, pos) && IsIdentifierChar(static_cast<unsigned char>(At(text, pos)))) ++pos;
    if (!Within(text, pos)) {
      set(tkVariable, text);
      return true;
    }
    if (At(text, pos) != '(') return Fail(kInvalidCharacter, part.Position + pos - 1);
    // A failed argument list leaves the token as it was.
    std::vector<std::size_t> arguments;
    const int name_end = pos;
    ++pos;
    try {
      // Arguments are split at top-level commas. A comma right before ')' adds no argument, while
      // "f(,a)" gives an empty first argument. Each argument becomes a new unparsed node one level
      // deeper, at the position of its first character.
      while (Within(text, pos) && At(text, pos) != ')') {
        const int start = pos;
        std::string argument = ReadBalanced(text, pos, true);
        arguments.push_back(Add(std::move(argument), part.Position + start - 1, depth + 1));
        if (Within(text, pos) && At(text, pos) == ',') ++pos;
      }
    } catch (const Exception& e) {
      return Fail(e.what(), part.Position + pos - 1);
    }
    set(tkFunction, text.substr(0, static_cast<std::size_t>(name_end) - 1));
    Nodes[index].Children = std::move(arguments);
    return true;
  }
  // For "--x" at depth 0 this gives "-" at depth 0, a child "-" at depth 1 one position on, and an
  // unparsed "x" at depth 2. If the chain stops at the bound, the operand node holds the remaining
  // operators one level past kMaxNesting and fails kTooDeeplyNested when it is parsed.
  if (Expression.IsUnaryOperator(std::string(1, first))) {
    // One unary node per level; the chain is built to the nesting bound, as the operand text
    // of each node would parse.
    set(tkOperator, std::string(1, first));
    std::size_t node = index;
    std::size_t k = 1;
    auto chains = [&](std::size_t at) {
      const char c = text[at];
      // A '<' or '>' followed by '=' starts a pair name, not a unary link, and so it ends the
      // chain.
      if ((c == '<' || c == '>') && at + 1 < text.size() && text[at + 1] == '=') return false;
      return Expression.IsUnaryOperator(std::string(1, c));
    };
    while (k < text.size() && depth + static_cast<int>(k) <= kMaxNesting && chains(k)) {
      const std::size_t link =
          Add(std::string(1, text[k]), part.Position + static_cast<std::int32_t>(k),
              depth + static_cast<int>(k));
      Nodes[link].Kind = tkOperator;
      Nodes[node].Children.push_back(link);
      node = link;
      ++k;
    }
    const std::size_t operand = Add(text.substr(k), part.Position + static_cast<std::int32_t>(k),
                                    depth + static_cast<int>(k));
    Nodes[node].Children.push_back(operand);
    return true;
  }
  return Fail(kCannotDetermineToken, part.Position);
}

// An operator first reduces every waiting operator of equal or higher priority, then waits itself,
// so "a-b-c" becomes (a-b)-c. Even indexes of Parts are operands and odd ones are operators.
void Parser::BuildTree(std::size_t index, int depth) {
  // The rightmost operator of lowest priority is the root of a range; binary operators
  // associate to the left.
  std::vector<std::size_t> operands;
  std::vector<std::size_t> operators;  // indexes into Parts
  auto reduce = [&] {
    const Part& op = Parts[operators.back()];
    operators.pop_back();
    const std::size_t node = Add(op.Text, op.Position, depth);
    Nodes[node].Kind = tkOperator;
    const std::size_t right = operands.back();
    operands.pop_back();
    const std::size_t left = operands.back();
    operands.pop_back();
    Nodes[node].Children = {left, right};
    operands.push_back(node);
  };
  for (std::size_t i = 0; i < Parts.size(); ++i) {
    const Part& part = Parts[i];
    if (i % 2 == 0) {
      // A bracketed operand gets one level more, since its text is the bracket's unwrapped
      // content.
      operands.push_back(Add(part.Text, part.Position, depth + (part.Bracketed ? 1 : 0)));
      continue;
    }
    while (!operators.empty() &&
           Parts[operators.back()].Operator->Priority >= part.Operator->Priority)
      reduce();
    operators.push_back(i);
  }
  while (!operators.empty()) reduce();
  // The root of the range takes the place of the parsed node.
  Node root = Nodes[operands.back()];
  Nodes[index].Kind = root.Kind;
  Nodes[index].Text = root.Text;
  Nodes[index].Position = root.Position;
  Nodes[index].Depth = root.Depth;
  Nodes[index].Children = root.Children;
}

// The text's length is written before the text, so a ':' or ';' inside the text cannot be read as
// a separator.
void Append(std::string& dump, TEvalTokenKind kind, int depth, std::int32_t position,
            const std::string& text, std::size_t children) {
  dump += std::to_string(kind) + ':' + std::to_string(depth) + ':' + std::to_string(position) +
          ':' + std::to_string(text.size()) + ':' + text + ':' + std::to_string(children) + ';';
}

}  // namespace

TParseOutcome ReferenceParse(const TEvalExpression& Expression, const std::string& Text) {
  TParseOutcome outcome;
  outcome.Message = kNoError;
  Parser parser(Expression, outcome);
  // The root starts unparsed at depth 0 and position 1, holding the whole text.
  parser.Nodes.push_back(Node{tkUnparsed, 0, 1, Text, {}});
  // The root first, then its children depth first and left to right; a failed parse leaves its
  // token unparsed and the walk goes on.
  bool ok = parser.ParseNode(0);
  if (ok) {
    std::vector<std::size_t> pending(parser.Nodes[0].Children.rbegin(),
                                     parser.Nodes[0].Children.rend());
    while (!pending.empty()) {
      const std::size_t index = pending.back();
      pending.pop_back();
      // A node that fails stays unparsed and its children are not visited; ok becomes false, but
      // the other pending nodes are still parsed.
      if (!parser.ParseNode(index)) {
        ok = false;
        continue;
      }
      const std::vector<std::size_t>& children = parser.Nodes[index].Children;
      pending.insert(pending.end(), children.rbegin(), children.rend());
    }
  }
  outcome.Ok = ok;
  // The tree is dumped whether or not the parse succeeded, in the same preorder that DumpTokenTree
  // writes.
  std::vector<std::size_t> pending{0};
  while (!pending.empty()) {
    const Node& node = parser.Nodes[pending.back()];
    pending.pop_back();
    Append(outcome.Tree, node.Kind, node.Depth, node.Position, node.Text, node.Children.size());
    pending.insert(pending.end(), node.Children.rbegin(), node.Children.rend());
  }
  return outcome;
}

std::string DumpTokenTree(const TEvalToken& Root) {
  std::string dump;
  std::vector<const TEvalToken*> pending{&Root};
  while (!pending.empty()) {
    const TEvalToken* token = pending.back();
    pending.pop_back();
    Append(dump, token->Kind, token->Depth, token->Position, token->Text,
           static_cast<std::size_t>(token->ChildCount()));
    for (int i = token->ChildCount() - 1; i >= 0; --i) {
      const TEvalToken* child = token->Children(i);
      // Each child must point back to its parent and share its expression; any mismatch raises
      // std::logic_error.
      if (child->Parent != token || child->Expression != token->Expression)
        throw std::logic_error("token tree: wrong parent or expression link");
      pending.push_back(child);
    }
  }
  return dump;
}

// Compile runs on text that has just been set and reset; a null root gives an empty tree string.
TParseOutcome CompiledOutcome(TEvalExpression& Expression, const std::string& Text) {
  Expression.SetText(Text);
  Expression.Reset();
  TParseOutcome outcome;
  outcome.Ok = Expression.Compile();
  outcome.Message = Expression.ErrorMessage;
  outcome.Code = Expression.ErrorCode;
  outcome.Position = Expression.ErrorPosition;
  outcome.Tree = Expression.Root() ? DumpTokenTree(*Expression.Root()) : std::string();
  return outcome;
}
