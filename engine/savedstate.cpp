// The saved state of a run (engine/savedstate.h): written from the run and read back whole,
// checked against the loaded scheme before anything of the run changes.
//
// Loading and saving take time in proportion to the file: element indexes are looked up in a
// table built once per save, and a load replaces the history whole.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/savedstate.h"

#include "engine/runtime.h"
#include "expr/evalscan.h"
#include "expr/format.h"
#include "expr/typecvt.h"
#include "model/pricelist.h"
#include "model/saver.h"
#include "platform/cp1251.h"
#include "platform/errors.h"

namespace {

bool InRange(std::int32_t index, int count) {
  return index >= 0 && index < count;
}

// The reference names an element of the template (none counts as resolvable).
bool Resolvable(const TSpecTemplate* templ, const TSavedElementRef& ref) {
  switch (ref.Kind) {
    case sekScreen:
      return InRange(ref.Index, templ->ScreenCount());
    case sekAction:
      return InRange(ref.Index, templ->ActionCount());
    case sekDecisionPoint:
      return InRange(ref.Index, templ->DecisionPointCount());
    case sekOption:
      return InRange(ref.Index, templ->DecisionPointCount()) &&
             InRange(ref.Option, templ->DecisionPoints(ref.Index)->OptionCount());
    default:
      return true;
  }
}

// A history entry is a screen, an action, a decision point, the start or the finish.
bool HistoryKind(std::int32_t kind) {
  return kind == sekScreen || kind == sekAction || kind == sekDecisionPoint || kind == sekStart ||
         kind == sekFinish;
}

// The expression scanner reads the whole text as one numeric constant: digits with at most
// one ".", no sign, no exponent.
bool IsNumericConstant(const std::string& text) {
  int pos = 1;
  try {
    ReadNumber(text, pos);
  } catch (const Exception&) {
    return false;  // no constant at the start (nor in the empty text), or a second "."
  }
  return static_cast<std::size_t>(pos) == text.size() + 1;
}

// A number text as the run writes one. The evaluator hands a numeric constant of an expression
// on unread, so a run stores it as it stands in the expression ("007", ".5", "5."), of any
// length ("1" and 5,000 zeros, beyond every number format). The number writer's texts, and the
// integer texts of answers and functions, are such a constant that starts with a digit, after
// a "-" and before an exponent of "E", a "-" and digits ("-12.5", "1.5E-5", "1E15"), within the
// range of the number format. Hexadecimal integers, blanks, a "+" sign, a lower-case exponent
// ("1e308") or an exponent without digits never come from the run: they pass a type test, but
// the arithmetic of the expressions reads only decimal numbers.
bool IsRunNumberText(const std::string& text) {
  if (IsNumericConstant(text)) return true;
  const std::size_t signLength = text.starts_with('-') ? 1 : 0;
  const std::size_t exponent = text.find('E');
  const std::string mantissa = text.substr(signLength, exponent - signLength);
  if (mantissa.empty() || !scan::IsDigit(mantissa.front()) || !IsNumericConstant(mantissa)) {
    return false;
  }
  if (exponent != std::string::npos) {
    std::string_view digits = std::string_view(text).substr(exponent + 1);
    if (digits.starts_with('-')) digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), scan::IsDigit)) return false;
  }
  return IsValidValue(text, vtFloat);
}

// A text the run itself stores in a variable: the empty text, a string constant or a number
// text as the run writes it.
bool IsRunValueText(const std::string& text) {
  return text.empty() || IsStringConstant(text) || IsRunNumberText(text);
}

// The initial values of the scheme's variables. They are stored as the scheme gives them (a
// hexadecimal integer among them) and a run can copy one into any variable, so each is a text
// the run may have stored anywhere.
class SchemeValues {
 public:
  explicit SchemeValues(const TSpecTemplate* templ) : Template(templ) {}

  bool Contains(const std::string& text) {
    if (Values.empty()) {
      for (int i = 0; i < Template->VariableCount(); ++i) {
        Values.insert(Template->Variables(i)->Value());
      }
    }
    return Values.count(text) > 0;
  }

 private:
  const TSpecTemplate* Template;
  std::unordered_set<std::string> Values;
};

// A value the run can have stored for its variable: a text the run writes or an initial value
// of the scheme, whatever the variable's declared type. A run stores the text of an action's
// result unconverted, so a variable can hold a value its type cannot show ("3000000000" in an
// Integer, "1E308" in a Boolean); such a value is loaded as it was saved, and reading it fails
// as it failed in the run that saved it: a calculation error, and the control's empty state
// on a screen.
bool IsVariableValue(const std::string& text, SchemeValues& schemeValues) {
  return IsRunValueText(text) || schemeValues.Contains(text);
}

// A quantity text as the run writes one: a number text of a value within the range of the
// stored number format (the store reads and writes every quantity as a number).
bool IsQuantityText(const std::string& text) {
  long double quantity = 0;
  if (!IsRunNumberText(text) || !TryTextToFloat(text, quantity)) return false;
  try {
    FloatToValueText(quantity);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// Reads count texts; the count is checked against the bytes left first (a Str takes at least
// its 2-byte length). A negative count reads none.
std::vector<std::string> ReadTexts(TSpecDataStream& stream, std::int32_t count) {
  CheckRecordCount(stream, count, 2);
  std::vector<std::string> texts;
  for (std::int32_t i = 0; i < count; ++i) texts.push_back(stream.ReadString());
  return texts;
}

// The index of every screen, action and decision point in its template list and of every
// option in its decision point's list, so that a save looks each history entry up at once.
// An element the table lacks is looked up in the template as WriteElementRef does.
class ElementIndexes {
 public:
  explicit ElementIndexes(const TSpecTemplate* templ) {
    for (int i = templ->ScreenCount() - 1; i >= 0; --i) Index.emplace(templ->Screens(i), i);
    for (int i = templ->ActionCount() - 1; i >= 0; --i) Index.emplace(templ->Actions(i), i);
    for (int i = templ->DecisionPointCount() - 1; i >= 0; --i) {
      const TSpecDecisionPoint* decision = templ->DecisionPoints(i);
      Index.emplace(decision, i);
      for (int o = decision->OptionCount() - 1; o >= 0; --o) {
        Index.emplace(decision->Options(o), o);
      }
    }
  }

  // The index of a listed element; -1 for one the table lacks.
  std::int32_t Find(const TSpecObject* element) const {
    auto it = Index.find(element);
    return it == Index.end() ? -1 : it->second;
  }

 private:
  // Filled from the last entry of each list to the first, so that an object listed twice
  // keeps its last index, as the template's own look-ups give it.
  std::unordered_map<const TSpecObject*, std::int32_t> Index;
};

}  // namespace

Exception LoadRefused(const std::string& path, const std::string& reason) {
  Exception error(FormatText(SavedStateText::kUnableToLoad, {Utf8ToCp1251(path), reason}));
  error.SetFilePath(path);
  return error;
}

TSavedElementRef TSavedElementRef::Read(TSpecDataStream& Stream) {
  TSavedElementRef ref;
  ref.Kind = Stream.ReadInteger();
  switch (ref.Kind) {
    case sekScreen:
    case sekAction:
    case sekDecisionPoint:
      ref.Index = Stream.ReadInteger();
      break;
    case sekOption:
      ref.Index = Stream.ReadInteger();
      ref.Option = Stream.ReadInteger();
      break;
    default:
      break;
  }
  return ref;
}

TSpecObject* TSavedElementRef::Resolve(TSpecTemplate* Template) const {
  switch (Kind) {
    case sekScreen:
      return Template->Screens(Index);
    case sekAction:
      return Template->Actions(Index);
    case sekDecisionPoint:
      return Template->DecisionPoints(Index);
    case sekOption:
      return Template->DecisionPoints(Index)->Options(Option);
    case sekStart:
      return Template->Start();
    case sekFinish:
      return Template->Finish();
    default:
      return nullptr;
  }
}

void TSavedState::Read(TSpecDataStream& Stream) {
  ValueCount = Stream.ReadInteger();
  Values = ReadTexts(Stream, ValueCount);
  QuantityCount = Stream.ReadInteger();
  Quantities = ReadTexts(Stream, QuantityCount);
  const std::int32_t historyCount = Stream.ReadInteger();
  // Each entry takes at least a 4-byte kind and two 2-byte undo texts.
  CheckRecordCount(Stream, historyCount, 4 + 2 + 2);
  for (std::int32_t i = 0; i < historyCount; ++i) History.push_back(TSavedElementRef::Read(Stream));
  UndoCodes = ReadTexts(Stream, historyCount);
  UndoQuantities = ReadTexts(Stream, historyCount);
  Current = TSavedElementRef::Read(Stream);
}

bool TSavedState::Fits(const TSpecTemplate* Template) const {
  if (ValueCount != Template->VariableCount()) return false;
  if (QuantityCount != Template->PriceList()->ProductCount()) return false;
  if (History.empty() || History.back().Kind != sekScreen) return false;
  for (const TSavedElementRef& ref : History) {
    if (!HistoryKind(ref.Kind) || !Resolvable(Template, ref)) return false;
  }
  if (!Resolvable(Template, Current)) return false;
  SchemeValues schemeValues(Template);
  for (const std::string& value : Values) {
    if (!IsVariableValue(value, schemeValues)) return false;
  }
  for (const std::string& quantity : Quantities) {
    if (!IsQuantityText(quantity)) return false;
  }
  for (std::size_t i = 0; i < History.size(); ++i) {
    if (!UndoCodes[i].empty() && !IsQuantityText(UndoQuantities[i])) return false;
  }
  return true;
}

void TSpecRunTime::SaveState(TSpecDataStream& Stream) {
  Stream.WriteInteger(SchemeStamp);
  Stream.WriteInteger(static_cast<std::int32_t>(Transition->Values.size()));
  for (const std::string& value : Transition->Values) Stream.WriteString(value);
  Stream.WriteInteger(static_cast<std::int32_t>(Transition->Quantities().size()));
  for (const std::string& quantity : Transition->Quantities()) Stream.WriteString(quantity);
  const int historyCount = HistoryCount();
  Stream.WriteInteger(historyCount);
  const ElementIndexes indexes(Template);
  for (int i = 0; i < historyCount; ++i) {
    const TSpecObject* element = HistoryItems(i);
    const std::int32_t index = element ? indexes.Find(element) : -1;
    const bool listed =
        index >= 0 &&
        (element->ObjectKind() != TSpecObjectKind::Option ||
         indexes.Find(static_cast<const TSpecOption*>(element)->DecisionPoint()) >= 0);
    if (!listed) {
      WriteElementRef(element, Stream);
      continue;
    }
    switch (element->ObjectKind()) {
      case TSpecObjectKind::Screen:
        Stream.WriteInteger(sekScreen);
        break;
      case TSpecObjectKind::Action:
        Stream.WriteInteger(sekAction);
        break;
      case TSpecObjectKind::DecisionPoint:
        Stream.WriteInteger(sekDecisionPoint);
        break;
      case TSpecObjectKind::Option:
        Stream.WriteInteger(sekOption);
        Stream.WriteInteger(
            indexes.Find(static_cast<const TSpecOption*>(element)->DecisionPoint()));
        break;
      default:
        break;
    }
    Stream.WriteInteger(index);
  }
  for (int i = 0; i < historyCount; ++i) Stream.WriteString(UndoCodes[static_cast<std::size_t>(i)]);
  for (int i = 0; i < historyCount; ++i) {
    Stream.WriteString(UndoQuantities[static_cast<std::size_t>(i)]);
  }
  WriteElementRef(Current, Stream);
}

bool TSpecRunTime::LoadState(TSpecDataStream& Stream) {
  if (Stream.ReadInteger() != SchemeStamp) return false;
  TSavedState state;
  state.Read(Stream);
  if (!state.Fits(Template)) return false;

  // The whole file is read and fits: only now does the run change. The old history goes
  // without undoing its quantities one by one: the store they would go to is replaced.
  std::vector<TSpecObject*> history;
  history.reserve(state.History.size());
  for (const TSavedElementRef& ref : state.History) {
    history.push_back(ref.Resolve(Template));
  }
  History = std::move(history);
  Transition->Values = std::move(state.Values);
  Transition->LoadQuantities(std::move(state.Quantities));
  UndoCodes = std::move(state.UndoCodes);
  UndoQuantities = std::move(state.UndoQuantities);
  Current = state.Current.Resolve(Template);
  return true;
}

void TSpecRunTime::WriteElementRef(const TSpecObject* Element, TSpecDataStream& Stream) {
  if (Element == nullptr) {
    Stream.WriteInteger(sekNone);
    return;
  }
  switch (Element->ObjectKind()) {
    case TSpecObjectKind::Screen:
      Stream.WriteInteger(sekScreen);
      Stream.WriteInteger(Template->IndexOfScreen(static_cast<const TSpecScreen*>(Element)));
      return;
    case TSpecObjectKind::Action:
      Stream.WriteInteger(sekAction);
      Stream.WriteInteger(Template->IndexOfAction(static_cast<const TSpecAction*>(Element)));
      return;
    case TSpecObjectKind::DecisionPoint:
      Stream.WriteInteger(sekDecisionPoint);
      Stream.WriteInteger(
          Template->IndexOfDecisionPoint(static_cast<const TSpecDecisionPoint*>(Element)));
      return;
    case TSpecObjectKind::Option: {
      const auto* option = static_cast<const TSpecOption*>(Element);
      Stream.WriteInteger(sekOption);
      Stream.WriteInteger(Template->IndexOfDecisionPoint(option->DecisionPoint()));
      Stream.WriteInteger(option->DecisionPoint()->IndexOfOption(option));
      return;
    }
    case TSpecObjectKind::Start:
      Stream.WriteInteger(sekStart);
      return;
    case TSpecObjectKind::Finish:
      Stream.WriteInteger(sekFinish);
      return;
  }
  Stream.WriteInteger(sekNone);
}

TSpecObject* TSpecRunTime::ReadElementRef(TSpecDataStream& Stream) {
  return TSavedElementRef::Read(Stream).Resolve(Template);
}
