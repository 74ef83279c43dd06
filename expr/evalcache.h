#pragma once

// The compiled texts of an owner that evaluates many expression texts again and again (the
// engine's conditions, actions, answer values and bounds, the exporter's pieces).
//
// A text's first evaluation parses it, builds its program and runs it, as SetText and Evaluate
// on one expression do, and only a mark of the text stays. Its second compiles it again and
// keeps its program (a TEvalProgram, the one compiled form the expression object also runs);
// every later evaluation runs that program and asks the provider for the current values again.
// A text that fails to compile keeps its error the same way.
// All texts share one standard expression per nesting level (the twelve operators, the tree of
// the text being compiled) and the runner's working storage. What a kept text holds grows with the
// text, not with the values it reads, and all kept texts together, with their table, stay within a
// bound of bytes counted from the sizes their storage holds: a text that comes once they are full
// is compiled at each evaluation, as SetText and Evaluate on one expression would, and the texts
// kept go on being kept.
//
// A provider may evaluate through the same compiled texts while it is being called (each
// nesting level has its own expression and storage); the one text being evaluated then raises
// "Expression is being evaluated.", as the expression object does.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "expr/eval.h"

class TEvalCompiledTexts {
 public:
  // Kept texts hold at most MaxBytes.
  explicit TEvalCompiledTexts(std::size_t MaxBytes = kMaxBytes);
  ~TEvalCompiledTexts();
  TEvalCompiledTexts(const TEvalCompiledTexts&) = delete;
  TEvalCompiledTexts& operator=(const TEvalCompiledTexts&) = delete;

  // The value text of Text, or the error it raises, exactly as SetText(Text) and Evaluate on a
  // new standard expression whose provider is Provider give them, with the same questions to
  // the provider in the same order. A text that fails to compile raises the same error
  // (message and position) at every evaluation.
  std::string Evaluate(const std::string& Text);

  // Not owned; assigned by the owner.
  TEvalProvider* Provider = nullptr;

  // The texts kept compiled, and the heap they hold.
  std::size_t Count() const { return KeptCount; }
  std::size_t Bytes() const;
  // Drops every kept text; "Expression is being evaluated." during an evaluation.
  void Clear();

  // The bound of Bytes() unless another is given.
  static constexpr std::size_t kMaxBytes = std::size_t{8} << 20;

 private:
  // One nesting level of evaluations: the expression that compiles there and the runner whose
  // storage the runs use.
  struct Level;
  // A kept text: its program, or the error it failed to compile with.
  struct Kept;
  // The kept texts and the marks of texts evaluated once, by the hash of their text: open
  // addressing over a power-of-two table at most half full. A slot holds the hash (never 0; 0
  // in a free slot) and the kept text, nullptr for a mark. A mark answers for any text of its
  // hash: another text of that hash is kept at its first evaluation.
  struct Slot {
    std::size_t Hash;
    Kept* Text;
  };
  // The slot of Key: its kept text, its mark, or the free slot that ends the probe; nullptr
  // while the table is empty.
  Slot* Find(std::string_view Key, std::size_t Hash);
  // Room for one more kept text of Bytes, with NewSlots more slots in use.
  bool Fits(std::size_t Bytes, std::size_t NewSlots) const;
  // The mark of a first evaluation, when it fits.
  void Mark(std::size_t Hash);
  // Keeps Text in the slot of its mark.
  void Keep(Slot& Marked, std::unique_ptr<Kept> Text);
  // The table's size once Count slots are in use.
  std::size_t TableSizeFor(std::size_t Count) const;
  void DropAll();

  std::vector<Slot> Table;
  std::size_t KeptCount = 0;
  std::size_t UsedSlots = 0;
  // The bytes the kept texts hold, without the table.
  std::size_t KeptBytes = 0;
  std::size_t ByteBound;
  std::vector<std::unique_ptr<Level>> Levels;
  std::size_t Depth = 0;
};
