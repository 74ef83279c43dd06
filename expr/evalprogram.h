#pragma once

// The compiled form of a parsed text and its runner.
//
// A TEvalProgram is the evaluation order of a token tree laid out once as a postfix sequence:
// right operands before left ones, a function's name check before its arguments, each argument
// left to right. It keeps its own copies of the texts its steps name (constants as written,
// names), so that it outlives the tree it was built from, and refers to the expression's
// operators by their index in the list. The one TEvalRunner walks it without recursion, so
// that neither a long operator chain nor a deep tree can exhaust the stack.
//
// The runner carries the results of the standard operators as numbers beside their texts,
// computing them with the operators' own rules (expr/evalops.h): a result is written as a text
// only where one is needed (a function argument, an operator of another class, a comparison of
// texts, the final value), and the number carried is exactly what reading that text would give.
// Numeric constants are read once, when the program is built; a variable remembers the last short
// text it read and its number, with the decimal separator that reading used.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "expr/eval.h"
#include "expr/evaltree.h"

class TEvalRunner;

class TEvalProgram {
 public:
  TEvalProgram() = default;
  // Refers to the operators of the expression it was built with.
  TEvalProgram(const TEvalProgram&) = delete;
  TEvalProgram& operator=(const TEvalProgram&) = delete;

  // Lays out the order of Root, which must be fully parsed, with Expression's operators as they
  // stand; the storage of the last order is reused.
  void Build(const TEvalToken& Root, const TEvalExpression& Expression);
  // The order Built laid out, in lists of just its size (a program that is kept); its
  // variables remember nothing yet.
  void CopyFrom(const TEvalProgram& Built);
  // The heap a copy of it holds (the heap a copied program holds): its lists at their sizes and
  // the texts beyond their strings' own room.
  std::size_t Bytes() const;
  // The heap a copy of Text holds beyond the string's own room (none while it fits in place).
  static std::size_t HeapOf(const std::string& Text);

  // Variable texts up to this long are remembered with their number, which covers every number
  // text the system writes; a longer text is read anew at every run.
  static constexpr std::size_t kRememberedText = 25;

 private:
  friend class TEvalRunner;
  enum StepKind : std::uint8_t {
    skConstant,
    skVariable,
    skEnter,
    skCall,
    skBinary,
    skUnary,
    skFail
  };
  // The standard operator a step applies, for the number path; opOther for any other class. The
  // five comparisons are one: the runner asks the operator itself.
  enum Op : std::uint8_t {
    opOther,
    opAdd,
    opSubtract,
    opMultiply,
    opDivide,
    opNot,
    opAnd,
    opOr,
    opCompare
  };
  struct Step {
    StepKind Kind;
    Op Standard;            // skBinary, skUnary
    bool HasNumber;         // skConstant: a float text, its reading in Numbers[Index]
    bool Undefined;         // skFail: no operator of that name (otherwise none of that form)
    std::int32_t Position;  // the token's, for the errors
    // skConstant, skVariable, skEnter, skCall, skFail: the step's text (the constant as
    // written, the name) in Texts; skBinary, skUnary: the operator's index in the list.
    std::uint32_t Ref;
    // skConstant with HasNumber: Numbers; skVariable: Memories; skCall: the argument count.
    std::uint32_t Index;
  };
  // What a variable remembers of the last text it read: up to kRememberedText characters, the
  // separator in effect (0: nothing remembered) and the text's reading as a float text. Stamp
  // is the run that last used it: within a run a memory serves one text only.
  struct Memory {
    long double Number;
    char Text[kRememberedText];
    std::uint8_t Length;
    char Separator;
    bool HasNumber;
    std::uint32_t Stamp;
  };
  static Op StandardOf(const TEvalOperator& Operator, bool Binary);

  std::vector<Step> Steps;
  // One of each distinct text the steps name, the first TextCount of the list; the strings of a
  // program built anew are reused.
  std::vector<std::string> Texts;
  std::size_t TextCount = 0;
  std::vector<long double> Numbers;
  std::vector<Memory> Memories;
  // The operand stack's depth.
  std::size_t StackSize = 0;
  // Runs so far: each run's stamp on the memories it uses.
  std::uint32_t Runs = 0;
  // A run of it is under way.
  bool Running = false;
  // Build's working lists, kept for the next build.
  struct BuildWork {
    struct Item {
      const TEvalToken* Token;
      int Operator;  // an expanded operator token's operator, by its index in the list
      bool Expanded;
    };
    // A distinct text (the token's own), its number and its memory; -1 for none.
    struct Name {
      std::string_view Text;
      std::int32_t Number;
      std::int32_t Memory;
    };
    std::vector<Item> Pending;
    std::vector<Name> Names;
    std::unordered_map<std::string_view, std::uint32_t> Index;
  };
  // Made at the first build; a copied program has none.
  std::unique_ptr<BuildWork> Work;
};

// Runs programs on its working storage: one string per stack position, reused from run to run
// and given back where one grew large.
class TEvalRunner {
 public:
  TEvalRunner() = default;
  TEvalRunner(const TEvalRunner&) = delete;
  TEvalRunner& operator=(const TEvalRunner&) = delete;

  // The value text of Program, built with an operator list like Expression's, whose provider
  // answers its variables and functions; the errors as the expression raises them. A program
  // that is running already raises "Expression is being evaluated.".
  std::string Run(TEvalExpression& Expression, TEvalProgram& Program);

  // Working strings that grew beyond this are given back after a run, so that no copy of a
  // large value stays behind.
  static constexpr std::size_t kKeptWorkingText = 4096;

 private:
  using Step = TEvalProgram::Step;
  using Op = TEvalProgram::Op;
  using Memory = TEvalProgram::Memory;
  // One value on the stack. Text is its text, nullptr for an operator's result not written yet
  // (Result holds it; its text is FloatToValueText(Result)). Number points at what reading the
  // text as an arithmetic operand gives, where that is known: a constant's or a variable's
  // reading, a truth's 1 or 0, or Read, the round trip of a result; nullptr until an operator
  // asks. The numbers are read where they were stored long before: an extended value stored and
  // read again at once waits for the store.
  struct Value {
    const std::string* Text;
    const long double* Number;
    long double Result;
    long double Read;
  };
  class RunScope;
  // Working storage for a stack of Size values; working strings kept to a bounded size.
  void Prepare(std::size_t Size);
  void GiveBackLargeTexts(std::size_t Size);
  // Marks a working string that may have grown beyond kKeptWorkingText.
  void NoteSize(const std::string& Text) {
    if (Text.size() > kKeptWorkingText) LargeTexts = true;
  }
  [[noreturn]] static void Raise(TEvalExpression& Expression, const std::string& Message,
                                 std::int32_t Position);
  // The number a variable's text reads as, through its memory (a copy in Value where the memory
  // serves another text of this run); nullptr for a text that is no float text.
  static const long double* VariableNumber(Memory& Memory, const std::string& Text,
                                           std::uint32_t Run, Value& Value);
  // The error of a name step (an unknown variable or function, a failing operator check).
  [[noreturn, gnu::noinline]] static void RaiseNamed(TEvalExpression& Expression, const Step& Step,
                                                     const std::string& Name);
  // A call step over the Top stack values and an operator of another class than the standard
  // ones: each answers the new top.
  [[gnu::noinline]] std::size_t Call(TEvalExpression& Expression, const Step& Step,
                                     const std::string& Name, std::size_t Top);
  [[gnu::noinline]] std::size_t ApplyOther(TEvalExpression& Expression, const Step& Step,
                                           std::size_t Top, std::string*& Spare);
  // The text of stack position Index, written into its slot string when it is not there yet.
  const std::string& TextOf(std::size_t Index);
  // The operand at Index as an arithmetic number (NumberOfOther where it carries none: its text
  // read, or a result's round trip) and as a logic operand's truth.
  long double NumberOf(std::size_t Index);
  long double NumberOfOther(std::size_t Index);
  bool TruthOf(std::size_t Index);
  void SetTruth(std::size_t Index, bool Truth);
  // The rule of a standard arithmetic operator (its class's Compute), and the storing of its
  // result at stack position Index (one its operands leave free); the last step writes its text
  // at once.
  static long double Computed(Op Standard, long double Left, long double Right);
  void Store(long double Number, std::size_t Index, bool Last);
  // The same where an operand carries no number: Left and Right are stack positions (Left
  // kNoOperand for the "0" of a unary form), the result goes to Right.
  static constexpr std::size_t kNoOperand = ~std::size_t{0};
  void ApplyArithmeticOther(Op Standard, std::size_t Left, std::size_t Right, bool Last);
  // A comparison step's truth at Right: the operator compares the numbers that both operands
  // carry, or else their texts.
  void ApplyComparison(TEvalExpression& Expression, const Step& Step, std::size_t Left,
                       std::size_t Right);

  // Result and variable strings, reused between runs: one per stack position and a spare one
  // that takes each operator's result. Slots maps a stack position to its string (an
  // operator's result trades places with the spare instead of being copied).
  std::vector<std::string> Values;
  std::vector<std::string*> Slots;
  // The operand stack.
  std::vector<Value> Stack;
  // A working string of this run may have grown beyond kKeptWorkingText.
  bool LargeTexts = false;
};
