// Lexical scanners of expression texts.

#include <string>
#include <string_view>

#include "expr/evalscan.h"
#include "expr/typecvt.h"
#include "platform/errors.h"

namespace {

using scan::At;
using scan::IsBlank;
using scan::Within;

void CheckPosition(const std::string& text, int pos) {
  if (!Within(text, pos)) throw Exception(kInvalidPosition);
}

std::string Slice(const std::string& text, int from, int to) {
  return std::string(scan::Range(text, from, to));
}

}  // namespace

// Advances Pos over one numeric constant; raises on a second separator, Pos on it.
void SkipNumber(std::string_view text, int& pos) {
  bool separator = false;
  while (Within(text, pos) && OperandStart(At(text, pos)) == osNumber) {
    if (At(text, pos) == '.') {
      if (separator) throw Exception(kOneDecimalSeparator);
      separator = true;
    }
    ++pos;
  }
}

// Advances Pos over one string constant whose opening quote it stands on; raises at the end of
// the text when the constant is not closed.
void SkipStringConstant(std::string_view text, int& pos) {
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

// Advances Pos over balanced text: at bracket depth 0 it stops before a "," (unless commas are
// part of the list being read) or a ")"; inside brackets commas belong to the text, and the
// scan ends without error where the text ends. Numbers and string constants are scanned as
// such, so their errors surface here and their contents never count as brackets.
void SkipBalanced(std::string_view text, int& pos, bool stop_at_comma) {
  int depth = 0;
  while (Within(text, pos)) {
    const char c = At(text, pos);
    if (depth == 0 && (c == ')' || (c == ',' && stop_at_comma))) return;
    switch (OperandStart(c)) {
      case osNumber:
        SkipNumber(text, pos);
        break;
      case osString:
        SkipStringConstant(text, pos);
        break;
      case osIdentifier:
        SkipIdentifier(text, pos);
        break;
      default:
        if (c == '(') {
          ++depth;
        } else if (c == ')') {
          --depth;
        }
        ++pos;
        break;
    }
  }
}

std::string ReadWhitespace(const std::string& Text, int& Pos) {
  const int start = Pos;
  while (Within(Text, Pos) && IsBlank(At(Text, Pos))) ++Pos;
  return start == Pos ? std::string() : Slice(Text, start, Pos);
}

std::string ReadIdentifier(const std::string& Text, int& Pos) {
  CheckPosition(Text, Pos);
  if (OperandStart(At(Text, Pos)) != osIdentifier) throw Exception(kNoIdentifier);
  const int start = Pos;
  SkipIdentifier(Text, Pos);
  return Slice(Text, start, Pos);
}

std::string ReadNumber(const std::string& Text, int& Pos) {
  CheckPosition(Text, Pos);
  if (OperandStart(At(Text, Pos)) != osNumber) throw Exception(kNoNumber);
  const int start = Pos;
  SkipNumber(Text, Pos);
  return Slice(Text, start, Pos);
}

std::string ReadStringConstant(const std::string& Text, int& Pos) {
  CheckPosition(Text, Pos);
  if (At(Text, Pos) != '"') throw Exception(kNoStringConstant);
  const int start = Pos;
  SkipStringConstant(Text, Pos);
  return Slice(Text, start, Pos);
}

std::string ReadExpressionPart(const std::string& Text, int& Pos) {
  if (!Within(Text, Pos)) return std::string();
  const int start = Pos;
  SkipBalanced(Text, Pos, true);
  return Slice(Text, start, Pos);
}

std::string ReadParameterList(const std::string& Text, int& Pos) {
  if (!Within(Text, Pos)) return std::string();
  const int start = Pos;
  SkipBalanced(Text, Pos, false);
  return Slice(Text, start, Pos);
}
