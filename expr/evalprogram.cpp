// The compiled form of a parsed tree and its runner.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "expr/evalprogram.h"

#include "expr/evalops.h"
#include "expr/typecvt.h"
#include "platform/errors.h"

namespace {

std::string Quoted(const std::string& name) {
  return "\"" + name + "\"";
}

// The texts of the truth values that the logic operators and comparisons answer.
const std::string kTrueText = "1";
const std::string kFalseText = "0";

// Equal bytes of two texts of Length characters, at most a remembered text's, compared a word
// at a time (a number text of ten digits took as many dependent byte compares): every load lies
// within both texts, the last one of a size overlapping the one before.
[[gnu::always_inline]] inline bool SameShortBytes(const char* a, const char* b,
                                                  std::size_t length) {
  const auto word = [](const char* at) {
    std::uint64_t w;
    std::memcpy(&w, at, sizeof w);
    return w;
  };
  const auto half = [](const char* at) {
    std::uint32_t w;
    std::memcpy(&w, at, sizeof w);
    return w;
  };
  if (length >= 8) {
    std::uint64_t differ = word(a + length - 8) ^ word(b + length - 8);
    for (std::size_t i = 0; i + 8 < length; i += 8) differ |= word(a + i) ^ word(b + i);
    return differ == 0;
  }
  if (length >= 4)
    return ((half(a) ^ half(b)) | (half(a + length - 4) ^ half(b + length - 4))) == 0;
  // Up to three characters: the first, the middle and the last are all of them.
  return length == 0 ||
         (a[0] == b[0] && a[length / 2] == b[length / 2] && a[length - 1] == b[length - 1]);
}

// The standard operator class of Op exactly (a descendant may change what it computes).
template <class T>
bool IsClass(const TEvalOperator& op) {
  return typeid(op) == typeid(T);
}

}  // namespace
void TEvalProgram::Build(const TEvalToken& Root, const TEvalExpression& Expression) {
  Steps.clear();
  Numbers.clear();
  TextCount = 0;
  std::size_t variables = 0;
  // What the build looks texts up by: the tokens' own texts, one of each distinct text in the
  // order the program's list has them, searched in place while they are few; the number and the
  // memory of each text where a constant or a variable step uses it.
  if (!Work) Work = std::make_unique<BuildWork>();
  BuildWork& work = *Work;
  work.Names.clear();
  if (!work.Index.empty()) work.Index.clear();
  work.Pending.clear();
  work.Pending.push_back({&Root, -1, false});
  std::size_t depth = 0, max_depth = 0;
  auto push_value = [&] { max_depth = std::max(max_depth, ++depth); };
  auto add = [this](StepKind kind, const TEvalToken* token) -> Step& {
    Step& step = Steps.emplace_back();
    step.Kind = kind;
    step.Standard = opOther;
    step.HasNumber = false;
    step.Undefined = false;
    step.Position = token->Position;
    step.Ref = 0;
    step.Index = 0;
    return step;
  };
  // The index of a text in the program's list, added where it is new; the strings of the list
  // are reused by a program built anew.
  auto text_index = [this, &work](const std::string& text) -> std::uint32_t {
    constexpr std::size_t kSearchedInPlace = 16;
    const std::string_view name(text);
    if (work.Names.size() <= kSearchedInPlace) {
      for (std::size_t i = 0; i < work.Names.size(); ++i)
        if (work.Names[i].Text == name) return static_cast<std::uint32_t>(i);
      if (work.Names.size() == kSearchedInPlace)
        for (std::size_t i = 0; i < work.Names.size(); ++i)
          work.Index.emplace(work.Names[i].Text, static_cast<std::uint32_t>(i));
    } else {
      const auto found = work.Index.find(name);
      if (found != work.Index.end()) return found->second;
    }
    const auto index = static_cast<std::uint32_t>(TextCount);
    if (work.Names.size() >= kSearchedInPlace) work.Index.emplace(name, index);
    work.Names.push_back({name, -1, -1});
    if (TextCount == Texts.size()) {
      Texts.push_back(text);
    } else {
      Texts[TextCount] = text;
    }
    ++TextCount;
    return index;
  };
  auto add_text = [&add, &text_index](StepKind kind, const TEvalToken* token) -> Step& {
    Step& step = add(kind, token);
    step.Ref = text_index(token->Text);
    return step;
  };
  while (!work.Pending.empty()) {
    const BuildWork::Item item = work.Pending.back();
    work.Pending.pop_back();
    const TEvalToken* token = item.Token;
    const TEvalTokenKind kind = token->Kind;
    if (item.Expanded) {
      if (kind == tkFunction) {
        const int count = token->ChildCount();
        add_text(skCall, token).Index = static_cast<std::uint32_t>(count);
        depth -= static_cast<std::size_t>(count);
        push_value();
      } else {
        const bool binary = token->ChildCount() == 2;
        Step& step = add(binary ? skBinary : skUnary, token);
        step.Standard = StandardOf(*Expression.Operators(item.Operator), binary);
        step.Ref = static_cast<std::uint32_t>(item.Operator);
        if (binary) --depth;
      }
      continue;
    }
    switch (kind) {
      case tkConstant:
      case tkUnparsed: {
        Step& step = add_text(skConstant, token);
        // A number constant is read once; any other constant is read where it is used.
        std::int32_t& number = work.Names[step.Ref].Number;
        if (number < 0 && !token->Text.empty()) {
          bool valid = false;
          const long double value = FloatTextValue(token->Text, valid);
          if (valid) {
            number = static_cast<std::int32_t>(Numbers.size());
            Numbers.push_back(value);
          }
        }
        if (number >= 0) {
          step.HasNumber = true;
          step.Index = static_cast<std::uint32_t>(number);
        }
        push_value();
        break;
      }
      case tkVariable: {
        // One memory per variable name: within a run it serves one text only.
        Step& step = add_text(skVariable, token);
        std::int32_t& memory = work.Names[step.Ref].Memory;
        if (memory < 0) memory = static_cast<std::int32_t>(variables++);
        step.Index = static_cast<std::uint32_t>(memory);
        push_value();
        break;
      }
      case tkFunction:
        add_text(skEnter, token);
        work.Pending.push_back({token, -1, true});
        // The arguments are taken first to last: they go on the list last to first.
        for (int i = token->ChildCount() - 1; i >= 0; --i)
          work.Pending.push_back({token->Children(i), -1, false});
        break;
      case tkOperator: {
        // The operator is checked before its operands are evaluated; a failing check stands in
        // for the whole subtree.
        const int index = Expression.IndexOfOperatorName(token->Text);
        const TEvalOperator* op = index < 0 ? nullptr : Expression.Operators(index);
        const int count = token->ChildCount();
        if (!op || !((count == 2 && op->Binary) || (count == 1 && op->Unary))) {
          add_text(skFail, token).Undefined = !op;
          push_value();
          break;
        }
        work.Pending.push_back({token, index, true});
        for (int i = 0; i < count; ++i) work.Pending.push_back({token->Children(i), -1, false});
        break;
      }
    }
  }
  // The names point into the tree: they go with the build.
  work.Names.clear();
  if (!work.Index.empty()) work.Index.clear();
  Memories.resize(variables);
  for (Memory& memory : Memories) {
    memory.Separator = 0;
    memory.Stamp = 0;
  }
  StackSize = max_depth;
  Runs = 0;
}

void TEvalProgram::CopyFrom(const TEvalProgram& Built) {
  Steps = Built.Steps;
  Texts.assign(Built.Texts.begin(),
               Built.Texts.begin() + static_cast<std::ptrdiff_t>(Built.TextCount));
  TextCount = Built.TextCount;
  Numbers = Built.Numbers;
  Memories = Built.Memories;
  StackSize = Built.StackSize;
  Runs = 0;
}

std::size_t TEvalProgram::HeapOf(const std::string& Text) {
  static const std::size_t kInPlace = std::string().capacity();
  return Text.size() > kInPlace ? Text.size() + 1 : 0;
}

std::size_t TEvalProgram::Bytes() const {
  std::size_t bytes = Steps.size() * sizeof(Step) + TextCount * sizeof(std::string) +
                      Numbers.size() * sizeof(long double) + Memories.size() * sizeof(Memory);
  for (std::size_t i = 0; i < TextCount; ++i) bytes += HeapOf(Texts[i]);
  return bytes;
}

TEvalProgram::Op TEvalProgram::StandardOf(const TEvalOperator& Operator, bool Binary) {
  // By the name first, so that the class is compared once.
  const std::string& name = Operator.Name;
  if (name.empty() || name.size() > 2) return opOther;
  if (Binary) {
    switch (name[0]) {
      case '+':
        return name.size() == 1 && IsClass<TPlusOperator>(Operator) ? opAdd : opOther;
      case '-':
        return name.size() == 1 && IsClass<TMinusOperator>(Operator) ? opSubtract : opOther;
      case '*':
        return name.size() == 1 && IsClass<TMultiplyOperator>(Operator) ? opMultiply : opOther;
      case '/':
        return name.size() == 1 && IsClass<TDivideOperator>(Operator) ? opDivide : opOther;
      case '&':
        return name.size() == 1 && IsClass<TAndOperator>(Operator) ? opAnd : opOther;
      case '|':
        return name.size() == 1 && IsClass<TOrOperator>(Operator) ? opOr : opOther;
      case '=':
        return name.size() == 1 && IsClass<TEqualOperator>(Operator) ? opCompare : opOther;
      case '>':
        if (name.size() == 1) return IsClass<TMoreOperator>(Operator) ? opCompare : opOther;
        return name[1] == '=' && IsClass<TMoreOrEqualOperator>(Operator) ? opCompare : opOther;
      case '<':
        if (name.size() == 1) return IsClass<TLessOperator>(Operator) ? opCompare : opOther;
        return name[1] == '=' && IsClass<TLessOrEqualOperator>(Operator) ? opCompare : opOther;
    }
    return opOther;
  }
  // The unary forms: "+X" and "-X" are "0" + X and "0" - X, "~X" the negation.
  if (IsClass<TPlusOperator>(Operator)) return opAdd;
  if (IsClass<TMinusOperator>(Operator)) return opSubtract;
  if (IsClass<TNotOperator>(Operator)) return opNot;
  return opOther;
}

// ---------------------------------------------------------------------------------------------
// TEvalRunner

void TEvalRunner::Prepare(std::size_t Size) {
  // One string per stack position and the spare result; never fewer than a run needs.
  if (Stack.size() > Size) return;
  Values.resize(Size + 2);
  Slots.resize(Size + 1);
  Stack.resize(Size + 1);
}

void TEvalRunner::GiveBackLargeTexts(std::size_t Size) {
  LargeTexts = false;
  for (std::size_t i = 0; i < Size + 2; ++i)
    if (Values[i].capacity() > kKeptWorkingText) std::string().swap(Values[i]);
}

void TEvalRunner::Raise(TEvalExpression& Expression, const std::string& Message,
                        std::int32_t Position) {
  Expression.ErrorMessage = Message;
  Expression.ErrorPosition = Position;
  throw Exception(PositionedMessage(Message, Position));
}

const std::string& TEvalRunner::TextOf(std::size_t Index) {
  Value& value = Stack[Index];
  if (!value.Text) {
    // The range checks of the writer passed where the number was made.
    FloatToValueText(value.Result, *Slots[Index]);
    value.Text = Slots[Index];
  }
  return *value.Text;
}

long double TEvalRunner::NumberOf(std::size_t Index) {
  const long double* number = Stack[Index].Number;
  return number ? *number : NumberOfOther(Index);
}

long double TEvalRunner::NumberOfOther(std::size_t Index) {
  Value& value = Stack[Index];
  if (value.Text) return eval_operands::Arithmetic(*value.Text);
  // Store found that the result is no short decimal.
  value.Read = value_text::RoundTripOther(value.Result);
  value.Number = &value.Read;
  return value.Read;
}

bool TEvalRunner::TruthOf(std::size_t Index) {
  const Value& value = Stack[Index];
  if (value.Text == &kTrueText) return true;
  if (value.Text == &kFalseText) return false;
  // A value that carries a number is a float text that reads as that number.
  return eval_operands::Logic(TextOf(Index), value.Number);
}

void TEvalRunner::SetTruth(std::size_t Index, bool Truth) {
  static const long double kOne = 1.0L, kZero = 0.0L;
  Value& value = Stack[Index];
  value.Text = Truth ? &kTrueText : &kFalseText;
  value.Number = Truth ? &kOne : &kZero;
}

[[gnu::always_inline]] inline long double TEvalRunner::Computed(Op Standard, long double Left,
                                                                long double Right) {
  switch (Standard) {
    case TEvalProgram::opAdd:
      return TPlusOperator::Compute(Left, Right);
    case TEvalProgram::opSubtract:
      return TMinusOperator::Compute(Left, Right);
    case TEvalProgram::opMultiply:
      return TMultiplyOperator::Compute(Left, Right);
    default:
      return TDivideOperator::Compute(Left, Right);
  }
}

[[gnu::always_inline]] inline void TEvalRunner::Store(long double Number, std::size_t Index,
                                                      bool Last) {
  Value& value = Stack[Index];
  if (Last) {
    // The final value is written while the number is at hand.
    FloatToValueText(Number, *Slots[Index]);
    value.Text = Slots[Index];
    value.Number = nullptr;
    return;
  }
  value.Text = nullptr;
  value.Result = Number;
  // A short decimal's round trip costs little, and the next operator usually needs it; any
  // other is found when an operator asks.
  value.Number = value_text::ShortRoundTrip(Number, value.Read) ? &value.Read : nullptr;
}

void TEvalRunner::ApplyArithmeticOther(Op Standard, std::size_t Left, std::size_t Right,
                                       bool Last) {
  const long double a = Left == kNoOperand ? 0 : NumberOf(Left);
  const long double b = NumberOf(Right);
  Store(Computed(Standard, a, b), Right, Last);
}

void TEvalRunner::ApplyComparison(TEvalExpression& Expression, const Step& Step, std::size_t Left,
                                  std::size_t Right) {
  auto& op = static_cast<TCompareOperator&>(*Expression.OperatorList[Step.Ref]);
  // Values that carry numbers and results not written yet are float texts, which compare as
  // the numbers they read as.
  const auto numeric = [](const Value& value) { return value.Number || !value.Text; };
  const bool truth = numeric(Stack[Left]) && numeric(Stack[Right])
                         ? op.CompareNumbers(NumberOf(Left), NumberOf(Right))
                         : op.Compared(TextOf(Left), TextOf(Right));
  SetTruth(Right, truth);
}

void TEvalRunner::RaiseNamed(TEvalExpression& Expression, const Step& Step,
                             const std::string& Name) {
  const char* message = Step.Kind == TEvalProgram::skVariable ? kInvalidVariableNamePrefix
                        : Step.Kind == TEvalProgram::skEnter  ? kInvalidFunctionNamePrefix
                        : Step.Undefined                      ? kUndefinedOperator
                                                              : kInvalidOperatorCall;
  Raise(Expression, message + Quoted(Name), Step.Position);
}

[[gnu::always_inline]] inline const long double* TEvalRunner::VariableNumber(
    Memory& Memory, const std::string& Text, std::uint32_t Run, Value& Value) {
  const char separator = LocaleDecimalSeparatorChar();
  // A remembered text is short: compared in place.
  const std::size_t length = Text.size();
  if (Memory.Separator == separator && Memory.Length == length &&
      SameShortBytes(Memory.Text, Text.data(), length)) {
    // The same text read under the same separator reads as the same number.
    Memory.Stamp = Run;
    return Memory.HasNumber ? &Memory.Number : nullptr;
  }
  bool valid = false;
  if (Memory.Stamp == Run) {
    // The memory serves another text of this run (a variable read twice, its value changed in
    // between): this text is read on its own.
    Value.Read = Text.empty() ? 0 : FloatTextValue(Text, valid);
    return valid ? &Value.Read : nullptr;
  }
  Memory.Stamp = Run;
  Memory.Number = Text.empty() ? 0 : FloatTextValue(Text, valid);
  Memory.HasNumber = valid;
  // A long text is not kept: the next run reads it again.
  Memory.Separator = 0;
  if (Text.size() <= TEvalProgram::kRememberedText) {
    Text.copy(Memory.Text, Text.size());
    Memory.Length = static_cast<std::uint8_t>(Text.size());
    Memory.Separator = separator;
  }
  return valid ? &Memory.Number : nullptr;
}

std::size_t TEvalRunner::Call(TEvalExpression& Expression, const Step& Step,
                              const std::string& Name, std::size_t Top) {
  const std::size_t count = Step.Index;
  std::vector<std::string> params;
  params.reserve(count);
  for (std::size_t i = Top - count; i < Top; ++i) {
    const std::string& text = TextOf(i);
    if (&text == Slots[i]) {
      params.push_back(std::move(*Slots[i]));
    } else {
      params.push_back(text);
    }
  }
  Top -= count;
  TEvalProvider* provider = Expression.Provider;
  if (!provider) Raise(Expression, kNoProvider, Step.Position);
  std::string& text = *Slots[Top];
  text.clear();
  provider->CallFunction(Name, params, text);
  NoteSize(text);
  Value& value = Stack[Top++];
  value.Text = &text;
  value.Number = nullptr;
  return Top;
}

std::size_t TEvalRunner::ApplyOther(TEvalExpression& Expression, const Step& Step, std::size_t Top,
                                    std::string*& Spare) {
  // Any other operator gets texts; its result goes to the spare string, which then takes the
  // slot's place.
  TEvalOperator& op = *Expression.OperatorList[Step.Ref];
  const std::size_t result = Step.Kind == TEvalProgram::skBinary ? Top - 2 : Top - 1;
  Spare->clear();
  if (Step.Kind == TEvalProgram::skBinary) {
    const std::string& a = TextOf(Top - 1);
    const std::string& b = TextOf(result);
    op.EvaluateBinary(a, b, *Spare);
  } else {
    op.EvaluateUnary(TextOf(result), *Spare);
  }
  NoteSize(*Spare);
  std::swap(Slots[result], Spare);
  Stack[result].Text = Slots[result];
  Stack[result].Number = nullptr;
  return result + 1;
}

namespace {

// One dispatch code for a step's kind and the standard operator it applies.
constexpr unsigned Dispatch(unsigned kind, unsigned standard) {
  return kind * 16 + standard;
}

}  // namespace

// The working storage of one run: room for the stack, each slot on its own string and the
// spare one; the strings that grew large go back when the run ends, however it ends.
class TEvalRunner::RunScope {
 public:
  RunScope(TEvalRunner& runner, std::size_t size) : Runner(runner), Size(size) {
    Runner.Prepare(Size);
    for (std::size_t i = 0; i <= Size; ++i) Runner.Slots[i] = &Runner.Values[i];
    Spare = &Runner.Values[Size + 1];
  }
  ~RunScope() {
    if (Runner.LargeTexts) Runner.GiveBackLargeTexts(Size);
  }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;

  std::string* Spare;

 private:
  TEvalRunner& Runner;
  std::size_t Size;
};

std::string TEvalRunner::Run(TEvalExpression& Expression, TEvalProgram& Program) {
  if (Program.Running) throw Exception(kExpressionInUse);
  Program.Running = true;
  struct Done {
    bool& Running;
    ~Done() { Running = false; }
  } done{Program.Running};
  static_assert(TEvalProgram::opCompare < 16, "a dispatch code holds the operator in four bits");
  RunScope scope(*this, Program.StackSize);
  std::string* spare = scope.Spare;
  Value* const stack = Stack.data();
  const Step* const steps = Program.Steps.data();
  const std::string* const texts = Program.Texts.data();
  const std::uint32_t run = ++Program.Runs;
  std::size_t top = 0;
  int open_calls = 0;
  const std::size_t step_count = Program.Steps.size();
  try {
    for (std::size_t at = 0; at < step_count; ++at) {
      const Step& step = steps[at];
      switch (Dispatch(step.Kind, step.Standard)) {
        case Dispatch(TEvalProgram::skConstant, TEvalProgram::opOther): {
          // Read in place: the texts outlive the run.
          Value& value = stack[top++];
          value.Text = &texts[step.Ref];
          value.Number = step.HasNumber ? &Program.Numbers.data()[step.Index] : nullptr;
          break;
        }
        case Dispatch(TEvalProgram::skVariable, TEvalProgram::opOther): {
          const std::string& name = texts[step.Ref];
          TEvalProvider* provider = Expression.Provider;
          if (!provider) Raise(Expression, kNoProvider, step.Position);
          std::string& text = *Slots[top];
          text.clear();
          if (!provider->ReadVariable(name, text)) RaiseNamed(Expression, step, name);
          NoteSize(text);
          // A float text is read as a number at once (reading never fails); the same text as
          // the last time has the same number.
          Value& value = stack[top++];
          value.Text = &text;
          value.Number = VariableNumber(Program.Memories.data()[step.Index], text, run, value);
          break;
        }
        case Dispatch(TEvalProgram::skEnter, TEvalProgram::opOther): {
          const std::string& name = texts[step.Ref];
          TEvalProvider* provider = Expression.Provider;
          if (!provider) Raise(Expression, kNoProvider, step.Position);
          if (!provider->IsFunction(name)) RaiseNamed(Expression, step, name);
          ++open_calls;
          break;
        }
        case Dispatch(TEvalProgram::skCall, TEvalProgram::opOther):
          top = Call(Expression, step, texts[step.Ref], top);
          --open_calls;
          break;
        // The left operand of a binary step stands above the right one, which was evaluated
        // first; the result takes the right one's place.
        case Dispatch(TEvalProgram::skBinary, TEvalProgram::opAdd):
        case Dispatch(TEvalProgram::skBinary, TEvalProgram::opSubtract):
        case Dispatch(TEvalProgram::skBinary, TEvalProgram::opMultiply):
        case Dispatch(TEvalProgram::skBinary, TEvalProgram::opDivide): {
          // Both numbers at hand: computed in the registers; otherwise a text is read.
          const long double* a = stack[top - 1].Number;
          const long double* b = stack[top - 2].Number;
          if (!a || !b) {
            ApplyArithmeticOther(step.Standard, top - 1, top - 2, at + 1 == step_count);
            --top;
            break;
          }
          // A chain of standard arithmetic in which each result is the left operand of the
          // next step stays in the registers: the round trip of the result is the next left
          // operand, the next right one stands below it.
          long double x = *a, y = *b;
          for (;;) {
            const long double r = Computed(steps[at].Standard, x, y);
            --top;
            if (at + 1 == step_count) {
              Store(r, top - 1, true);
              break;
            }
            const Step& next = steps[at + 1];
            const long double* below = nullptr;
            if (next.Kind == TEvalProgram::skBinary && next.Standard >= TEvalProgram::opAdd &&
                next.Standard <= TEvalProgram::opDivide)
              below = stack[top - 2].Number;
            if (!below) {
              Store(r, top - 1, false);
              break;
            }
            long double read;
            if (!value_text::ShortRoundTrip(r, read)) [[unlikely]] {
              // The round trip of any other result reads its bytes: it goes through the stack
              // slot the result would take, so that the short path keeps it in the registers
              // (Computed raised for every value that has no text).
              long double& stored = stack[top - 1].Result;
              stored = r;
              read = value_text::RoundTripOther(stored);
            }
            x = read;
            y = *below;
            ++at;
          }
          break;
        }
        case Dispatch(TEvalProgram::skBinary, TEvalProgram::opAnd):
        case Dispatch(TEvalProgram::skBinary, TEvalProgram::opOr): {
          const bool a = TruthOf(top - 1);
          const bool b = TruthOf(top - 2);
          SetTruth(top - 2, step.Standard == TEvalProgram::opAnd ? TAndOperator::Compute(a, b)
                                                                 : TOrOperator::Compute(a, b));
          --top;
          break;
        }
        case Dispatch(TEvalProgram::skBinary, TEvalProgram::opCompare):
          ApplyComparison(Expression, step, top - 1, top - 2);
          --top;
          break;
        case Dispatch(TEvalProgram::skUnary, TEvalProgram::opAdd):
        case Dispatch(TEvalProgram::skUnary, TEvalProgram::opSubtract):
          if (const long double* b = stack[top - 1].Number) {
            Store(Computed(step.Standard, 0, *b), top - 1, at + 1 == step_count);
          } else {
            ApplyArithmeticOther(step.Standard, kNoOperand, top - 1, at + 1 == step_count);
          }
          break;
        case Dispatch(TEvalProgram::skUnary, TEvalProgram::opNot):
          SetTruth(top - 1, TNotOperator::Compute(TruthOf(top - 1)));
          break;
        case Dispatch(TEvalProgram::skFail, TEvalProgram::opOther):
          RaiseNamed(Expression, step, texts[step.Ref]);
        default:
          top = ApplyOther(Expression, step, top, spare);
          break;
      }
    }
  } catch (const Exception& e) {
    // Inside a call's arguments or the call itself the error passes on as a plain one.
    if (open_calls > 0) throw Exception(e.GetMessage());
    throw;
  }
  const Value& result = stack[0];
  if (!result.Text) return FloatToValueText(result.Result);
  if (result.Text == Slots[0]) return std::move(*Slots[0]);
  return *result.Text;
}
