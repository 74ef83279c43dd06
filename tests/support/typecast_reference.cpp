/*
 * Reference conversions for values held as text. ReferenceTypeCast finds the first of string,
 * integer or float that the text validly is and passes it to ReferenceConvertValue, which converts
 * through the native value. OutcomeOf turns a call's result or exception into one string that
 * tests can compare.
 */
#include "tests/support/typecast_reference.h"

#include <cmath>
#include <cstdint>
#include <exception>

#include "platform/errors.h"

namespace {

// A float truncated toward zero as a 64-bit integer would hold it.
long double Truncated(long double value) {
  const long double t = std::trunc(value);
  // The negated test also rejects NaN, and a magnitude of 2^63 or more cannot fit a 64-bit
  // integer; -3.7 gives -3.
  if (!(std::fabs(t) < 9223372036854775808.0L)) throw EInvalidOp();
  return t;
}

}  // namespace

std::string ReferenceTypeCast(const std::string& text, TValueType target) {
  // A Boolean text is always an integer text, so vtBoolean is never the detected source.
  for (TValueType source : {vtString, vtInteger, vtFloat}) {
    if (IsValidValue(text, source)) return ReferenceConvertValue(text, source, target);
  }
  throw EConvertError(kInvalidTypecast);
}

std::string ReferenceConvertValue(const std::string& text, TValueType source, TValueType target) {
  if (!IsValidValue(text, source)) throw EConvertError(kInvalidSourceValue);
  // Checks run in this order: invalid source text, then a target beyond vtBoolean, then an
  // identical type, which returns the text unchanged.
  if (target > vtBoolean) throw EConvertError(kInvalidTypecast);
  if (source == target) return text;
  switch (source) {
    case vtString: {
      const std::string content = UnquoteString(text);
      if (target == vtInteger) return IntToText(TextToInt(content));
      if (target == vtFloat) return FloatToValueText(TextToFloat(content));
      return BoolToText(TextToBool(content));
    }
    case vtInteger: {
      const std::int32_t number = TextToInt(text);
      if (target == vtString) return QuoteString(IntToText(number));
      if (target == vtFloat) return FloatToValueText(number);
      return BoolToText(number != 0);
    }
    case vtFloat: {
      const long double number = TextToFloat(text);
      if (target == vtString) return QuoteString(FloatToValueText(number));
      // Truncation comes before the 32-bit range check: 2147483647.9 gives 2147483647,
      // 2147483648.5 throws EIntOverflow, and 1e30 throws EInvalidOp from Truncated first.
      if (target == vtInteger) {
        const long double t = Truncated(number);
        if (t < -2147483648.0L || t > 2147483647.0L) throw EIntOverflow();
        return IntToText(static_cast<std::int32_t>(t));
      }
      // Booleans also truncate first, so 0.5 is false and -1.2 is true.
      return BoolToText(Truncated(number) != 0);
    }
    // Only a Boolean source reaches here.
    default: {
      const std::string truth = BoolToText(TextToBool(text));
      return target == vtString ? QuoteString(truth) : truth;
    }
  }
}

std::string OutcomeOf(const std::function<std::string()>& call) {
  // Handlers are tried in the listed order, and an exception matching none of them propagates.
  try {
    return call();
  } catch (const EListError& e) {
    return std::string("EListError: ") + e.what();
  } catch (const EIntOverflow& e) {
    return std::string("EIntOverflow: ") + e.what();
  } catch (const EInvalidOp& e) {
    return std::string("EInvalidOp: ") + e.what();
  } catch (const EOverflow& e) {
    return std::string("EOverflow: ") + e.what();
  } catch (const EConvertError& e) {
    return std::string("EConvertError: ") + e.what();
  } catch (const std::exception& e) {
    return std::string("other: ") + e.what();
  }
}
