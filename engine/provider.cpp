// The provider of the run's variables and the wizard's twenty functions.
#include "engine/provider.h"

#include <cmath>

#include "engine/runtime.h"
#include "expr/typecvt.h"
#include "platform/errors.h"

namespace {

// The content of a string constant: the quotes dropped and each escaping backslash removed.
void Unquoted(const std::string& constant, std::string& content) {
  content.clear();
  content.reserve(constant.size() - 2);
  const std::size_t last = constant.size() - 1;
  for (std::size_t i = 1; i < last; ++i) {
    if (constant[i] == '\\') ++i;  // a valid constant never ends on an escaping backslash
    content += constant[i];
  }
}

// Truncates a float toward zero as a 64-bit integer would hold it.
long double TruncatedToInt64(long double value) {
  const long double t = std::trunc(value);
  if (!(std::fabs(t) < 9223372036854775808.0L)) throw EInvalidOp();
  return t;
}

// Result := TypeCast(Text, Type), with the same result and the same errors, but reading the
// text once: its own type is told by its first character and one number reading, where
// TypeCast tests it as a string, an integer and a float and ConvertValue tests it again. A
// variable is read at every appearance in every evaluation, and most hold a number text of
// their own type, which is handed out as it stands. Result is written only when nothing
// raises.
void ReadAs(const std::string& Text, TValueType Type, std::string& Result) {
  if (Type > vtBoolean) throw EConvertError(kInvalidTypecast);
  if (Text.empty()) {
    // The empty text is a string that reads as 0 in the three number types.
    Result.assign(Type == vtString ? "" : "0");
    return;
  }
  if (Text.front() == '"') {
    // No number text starts with a quote.
    if (!IsStringConstant(Text)) throw EConvertError(kInvalidTypecast);
    if (Type == vtString) {
      Result.assign(Text);
      return;
    }
    std::string content;
    Unquoted(Text, content);
    switch (Type) {
      case vtInteger:
        Result = IntToText(TextToInt(content));
        return;
      case vtFloat:
        Result = FloatToValueText(TextToFloat(content));
        return;
      default:
        Result = BoolToText(TextToBool(content));
        return;
    }
  }
  std::int32_t integer;
  if (TryTextToInt(Text, integer)) {
    switch (Type) {
      case vtInteger:
        Result.assign(Text);
        return;
      case vtFloat:
        FloatToValueText(integer, Result);
        return;
      case vtBoolean:
        Result = BoolToText(integer != 0);
        return;
      default:
        Result = QuoteString(IntToText(integer));
        return;
    }
  }
  long double number;
  if (!TryTextToFloat(Text, number)) throw EConvertError(kInvalidTypecast);
  switch (Type) {
    case vtFloat:
      Result.assign(Text);
      return;
    case vtInteger: {
      const long double t = TruncatedToInt64(number);
      if (t < -2147483648.0L || t > 2147483647.0L) throw EIntOverflow();
      Result = IntToText(static_cast<std::int32_t>(t));
      return;
    }
    case vtBoolean:
      Result = BoolToText(TruncatedToInt64(number) != 0);
      return;
    default:
      Result = QuoteString(FloatToValueText(number));
      return;
  }
}

}  // namespace

bool TSpecEvalProvider::IsFunction(const std::string& Name) {
  return IsTableFunction(Name, kWizardFunctionCount);
}

bool TSpecEvalProvider::IsVariable(const std::string& Name) {
  return RunTime->Template->IndexOfVariable(Name) >= 0;
}

void TSpecEvalProvider::CallFunction(const std::string& Name,
                                     const std::vector<std::string>& Params, std::string& Result) {
  CallTableFunction(*this, kWizardFunctionCount, Name, Params, Result);
}

void TSpecEvalProvider::GetVariable(const std::string& Name, std::string& Result) {
  Result.clear();
  ReadVariable(Name, Result);
}

bool TSpecEvalProvider::ReadVariable(const std::string& Name, std::string& Result) {
  const TSpecTemplate* templ = RunTime->Template;
  const int index = templ->IndexOfVariable(Name);
  if (index < 0) return false;
  Result.clear();
  // The store keeps texts as they were given; a value takes its declared type only here.
  ReadAs(RunTime->Transition->ValueAt(index), templ->Variables(index)->Type, Result);
  return true;
}

long double TSpecEvalProvider::ProductQuantity(const std::string& Code) {
  return RunTime->Transition->GetQuantity(Code);
}

void TSpecEvalProvider::ItemInfo(const std::string& Code, std::int32_t N, std::string& Result) {
  RunTime->ItemInfo(Code, N, Result);
}

std::int32_t TSpecEvalProvider::ItemCount() {
  return RunTime->Transition->ItemCount();
}

void TSpecEvalProvider::Stat(std::int32_t Kind, std::string& Result) {
  RunTime->Stat(Kind, Result);
}

void TSpecEvalProvider::FirstItem(std::string& Result) {
  RunTime->FirstItem(Result);
}

void TSpecEvalProvider::NextItem(std::string& Result) {
  RunTime->NextItem(Result);
}
