#pragma once

// The lexical scanners of expression texts. Positions are 1-based; every scanner reads at Pos,
// advances it past what it scanned (length + 1 at the end) and answers the scanned text.

#include <cstdint>
#include <string>
#include <string_view>

#include "expr/typecvt.h"

// Scanner messages (byte-exact).
inline constexpr const char* kInvalidPosition = "Invalid position specified.";
inline constexpr const char* kNoIdentifier = "No identifier found at the specified position.";
inline constexpr const char* kNoNumber = "No numeric constant found at the specified position.";
inline constexpr const char* kOneDecimalSeparator = "Only one decimal separator allowed.";
inline constexpr const char* kNoStringConstant =
    "No string constant found at the specified position.";
inline constexpr const char* kUnterminatedString = "Unterminated string constant.";

// The run of blanks (tab, space) at Pos; nothing when Pos is below 1 or past the end.
std::string ReadWhitespace(const std::string& Text, int& Pos);
// One identifier.
std::string ReadIdentifier(const std::string& Text, int& Pos);
// One numeric constant: digits and at most one ".", no sign, no exponent.
std::string ReadNumber(const std::string& Text, int& Pos);
// One string constant, raw (both quotes and every backslash kept).
std::string ReadStringConstant(const std::string& Text, int& Pos);
// One sub-expression up to the first top-level "," or ")" (not consumed) or the end; commas
// inside brackets belong to it. A bracket the text ends inside is returned as far as it goes.
std::string ReadExpressionPart(const std::string& Text, int& Pos);
// The parameters of a call from just after its "(" up to the matching ")" (not consumed) or the
// end, commas and blanks included.
std::string ReadParameterList(const std::string& Text, int& Pos);

// The scanners without a copy: each advances Pos over what the scanner above reads and raises
// the same errors at the same Pos. SkipIdentifier, SkipNumber and SkipStringConstant expect Pos
// on the first character; SkipBalanced reads what ReadExpressionPart (StopAtComma) or
// ReadParameterList does.
inline void SkipIdentifier(std::string_view Text, int& Pos);
void SkipNumber(std::string_view Text, int& Pos);
void SkipStringConstant(std::string_view Text, int& Pos);
void SkipBalanced(std::string_view Text, int& Pos, bool StopAtComma);

// What a character begins where an operand may stand: a bracket, a string constant, a numeric
// constant (a digit or "."), an identifier; any other character starts an operator name. The
// scanners and the parser tell operands apart by it alone.
enum TOperandStart : std::uint8_t { osOperator, osBracket, osString, osNumber, osIdentifier };
inline TOperandStart OperandStart(char c);

// The character classes and 1-based positions the scanners and the parser read texts with.
namespace scan {
inline bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}
inline bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
// Pos stands on a character of Text.
inline bool Within(std::string_view Text, int Pos) {
  return Pos >= 1 && static_cast<std::size_t>(Pos) <= Text.size();
}
inline char At(std::string_view Text, int Pos) {
  return Text[static_cast<std::size_t>(Pos) - 1];
}
// The characters from Pos up to (not including) End.
inline std::string_view Range(std::string_view Text, int Pos, int End) {
  return Text.substr(static_cast<std::size_t>(Pos) - 1, static_cast<std::size_t>(End - Pos));
}
}  // namespace scan

// Read from a table: the parser asks for nearly every character.
inline constexpr auto kOperandStarts = [] {
  struct Table {
    TOperandStart Start[256];
  } table{};
  for (int c = 0; c < 256; ++c) {
    TOperandStart& start = table.Start[c];
    if (c == '(') {
      start = osBracket;
    } else if (c == '"') {
      start = osString;
    } else if (c == '.' || (c >= '0' && c <= '9')) {
      start = osNumber;
    } else if (IsIdentifierStart(static_cast<unsigned char>(c))) {
      start = osIdentifier;
    } else {
      start = osOperator;
    }
  }
  return table;
}();
inline TOperandStart OperandStart(char c) {
  return kOperandStarts.Start[static_cast<unsigned char>(c)];
}

inline void SkipIdentifier(std::string_view Text, int& Pos) {
  ++Pos;
  while (scan::Within(Text, Pos) &&
         IsIdentifierChar(static_cast<unsigned char>(scan::At(Text, Pos))))
    ++Pos;
}
