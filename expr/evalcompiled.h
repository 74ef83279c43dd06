#pragma once

// The compiled texts of an owner that evaluates many expression texts again and again: the
// engine's evaluator (its conditions, actions, answer values and bounds) and the exporter's (the
// pieces of its cells), each with its own provider.
//
// A text's first evaluation parses it, builds its program (a TEvalProgram, the one compiled form
// the expression object also runs), keeps the program and runs it; every later evaluation runs
// the kept program and asks the provider for the current values again. A text that fails to
// compile keeps its error, raised again at every evaluation. All texts share one standard
// expression per nesting level (the twelve operators, the tree of the text being compiled) and
// the runner's working storage. What a kept text holds grows with the text, not with the values
// it reads, and all kept texts together, with their table, stay within a bound of bytes counted
// from the sizes their storage holds: a text that comes once they are full is compiled at each
// evaluation, as SetText and Evaluate on one expression would, and the texts kept go on being
// kept.
//
// A provider may evaluate through the same compiled texts while it is being called (each
// nesting level has its own expression and storage); the one text being evaluated then raises
// "Expression is being evaluated.", as the expression object does.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "expr/eval.h"
#include "expr/evalprogram.h"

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

  // The texts kept compiled, and the heap they hold with their table.
  std::size_t Count() const { return Texts.size(); }
  std::size_t Bytes() const;
  // Drops every kept text; "Expression is being evaluated." during an evaluation.
  void Clear();

  // The bound of Bytes() unless another is given.
  static constexpr std::size_t kMaxBytes = std::size_t{8} << 20;

 private:
  // One nesting level of evaluations: the expression that compiles there and the runner whose
  // storage the runs use.
  struct Level;
  // A kept text: its program, or the error (message and position) it failed to compile with.
  struct Kept {
    std::string Error;
    TEvalProgram Program;
  };
  // Texts are looked up as they are given, without a copy. The hash may raise (it is not
  // noexcept), so the table keeps each text's hash in its node, as for std::string keys: growing
  // the table never reads the texts again.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view Text) const {
      return std::hash<std::string_view>()(Text);
    }
  };
  using Table = std::unordered_map<std::string, Kept, TextHash, std::equal_to<>>;

  // Keeps Text with the program Built (nullptr: with the error Error) where the bound allows,
  // and answers what is kept; nullptr when it does not fit.
  Kept* Keep(const std::string& Text, const TEvalProgram* Built, const std::string& Error);

  Table Texts;
  // The bytes the kept texts hold, without the table's buckets.
  std::size_t KeptBytes = 0;
  std::size_t ByteBound;
  std::vector<std::unique_ptr<Level>> Levels;
  std::size_t Depth = 0;
};
