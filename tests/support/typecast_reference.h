#pragma once

// TypeCast and ConvertValue written the plain way, as the conversion rules state them: the
// text's own type is the first of string, integer and float for which IsValidValue holds, and
// the conversion tests the text for that type again and reads it with the general routines
// (UnquoteString, TextToInt, TextToFloat, TextToBool). The reference that the tests hold the
// one-pass TypeCast and the shared conversions to. Needs no test framework, so that the fuzz
// targets can link it.

#include <functional>
#include <string>

#include "expr/typecvt.h"

// What TypeCast answers and raises.
std::string ReferenceTypeCast(const std::string& text, TValueType target);
// What ConvertValue answers and raises.
std::string ReferenceConvertValue(const std::string& text, TValueType source, TValueType target);

// What a call answers, or "<class>: <message>" for the project exception it raises (EListError,
// EIntOverflow, EInvalidOp, EOverflow, EConvertError; "other" for any other exception): the
// form in which two conversions are compared, errors included.
std::string OutcomeOf(const std::function<std::string()>& call);
