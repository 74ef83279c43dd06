// The compiled texts: kept programs by their text, run on one expression per nesting level.

#include "expr/evalcache.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "expr/evalops.h"
#include "expr/evalprogram.h"
#include "platform/errors.h"

struct TEvalCompiledTexts::Level {
  Level() : Expression(CreateStandardExpression()) {}
  std::unique_ptr<TEvalExpression> Expression;
  TEvalRunner Runner;
  // The program a text that is kept is built in; the kept one is a copy of just its size.
  TEvalProgram Built;
  // The text this level evaluates without keeping it, while it does.
  const std::string* Unkept = nullptr;
};

struct TEvalCompiledTexts::Kept {
  std::string Key;
  // The error of a text that failed to compile (message and position); empty for a program.
  std::string Error;
  TEvalProgram Program;
  // The heap it holds, itself included.
  std::size_t Bytes() const {
    return sizeof(Kept) + TEvalProgram::HeapOf(Key) + TEvalProgram::HeapOf(Error) + Program.Bytes();
  }
};

namespace {

// One more nesting level for the lifetime of the scope.
class NestedScope {
 public:
  explicit NestedScope(std::size_t& depth) : Depth(depth) { ++Depth; }
  ~NestedScope() { --Depth; }
  NestedScope(const NestedScope&) = delete;
  NestedScope& operator=(const NestedScope&) = delete;

 private:
  std::size_t& Depth;
};

constexpr std::size_t kFirstTableSize = 64;

// The hash of a text, a word at a time, mixed so that its low bits, which choose the slot, depend
// on every byte; never 0.
std::size_t TextHash(std::string_view text) {
  constexpr std::uint64_t kMultiplier = 0xbf58476d1ce4e5b9u;
  const char* at = text.data();
  std::size_t left = text.size();
  std::uint64_t hash = 0x9e3779b97f4a7c15u ^ left;
  const auto mix = [&hash](std::uint64_t word) {
    hash = (hash ^ word) * kMultiplier;
    hash ^= hash >> 31;
  };
  for (; left >= 8; left -= 8, at += 8) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    mix(word);
  }
  if (left > 0) {
    // The last bytes as one number, gathered in a register: bytes copied into a word in memory
    // and read back whole would wait for the copies to land.
    std::uint64_t word = 0;
    if (text.size() >= 8) {
      std::memcpy(&word, text.data() + text.size() - 8, sizeof word);
      word >>= 8 * (8 - left);
    } else {
      for (std::size_t i = 0; i < left; ++i)
        word |= std::uint64_t{static_cast<unsigned char>(at[i])} << (8 * i);
    }
    mix(word);
  }
  hash *= 0x94d049bb133111ebu;
  hash ^= hash >> 29;
  // 0 marks a free slot.
  return static_cast<std::size_t>(hash | (hash == 0));
}

}  // namespace

TEvalCompiledTexts::TEvalCompiledTexts(std::size_t MaxBytes) : ByteBound(MaxBytes) {}

TEvalCompiledTexts::~TEvalCompiledTexts() {
  DropAll();
}

void TEvalCompiledTexts::DropAll() {
  for (Slot& slot : Table) {
    delete slot.Text;
    slot.Text = nullptr;
  }
}

void TEvalCompiledTexts::Clear() {
  if (Depth > 0) throw Exception(kExpressionInUse);
  DropAll();
  std::vector<Slot>().swap(Table);
  KeptCount = 0;
  UsedSlots = 0;
  KeptBytes = 0;
}

std::size_t TEvalCompiledTexts::Bytes() const {
  return KeptBytes + Table.capacity() * sizeof(Slot);
}

TEvalCompiledTexts::Slot* TEvalCompiledTexts::Find(std::string_view Key, std::size_t Hash) {
  if (Table.empty()) return nullptr;
  const std::size_t mask = Table.size() - 1;
  for (std::size_t i = Hash & mask;; i = (i + 1) & mask) {
    Slot& slot = Table[i];
    if (slot.Hash == 0) return &slot;
    if (slot.Hash == Hash && (!slot.Text || slot.Text->Key == Key)) return &slot;
  }
}

std::size_t TEvalCompiledTexts::TableSizeFor(std::size_t Count) const {
  std::size_t size = std::max(Table.size(), kFirstTableSize);
  while (Count * 2 > size) size *= 2;
  return size;
}

bool TEvalCompiledTexts::Fits(std::size_t Bytes, std::size_t NewSlots) const {
  const std::size_t table = TableSizeFor(UsedSlots + NewSlots) * sizeof(Slot);
  return KeptBytes + Bytes + table <= ByteBound;
}

void TEvalCompiledTexts::Mark(std::size_t Hash) {
  if (!Fits(0, 1)) return;
  const std::size_t size = TableSizeFor(UsedSlots + 1);
  if (size != Table.size()) {
    std::vector<Slot> grown(size, Slot{0, nullptr});
    for (const Slot& slot : Table) {
      if (slot.Hash == 0) continue;
      std::size_t i = slot.Hash & (size - 1);
      while (grown[i].Hash != 0) i = (i + 1) & (size - 1);
      grown[i] = slot;
    }
    Table.swap(grown);
  }
  const std::size_t mask = Table.size() - 1;
  std::size_t i = Hash & mask;
  while (Table[i].Hash != 0) i = (i + 1) & mask;
  Table[i] = Slot{Hash, nullptr};
  ++UsedSlots;
}

void TEvalCompiledTexts::Keep(Slot& Marked, std::unique_ptr<Kept> Text) {
  KeptBytes += Text->Bytes();
  Marked.Text = Text.release();
  ++KeptCount;
}

std::string TEvalCompiledTexts::Evaluate(const std::string& Text) {
  if (Levels.size() <= Depth) Levels.push_back(std::make_unique<Level>());
  Level& level = *Levels[Depth];
  const NestedScope nested(Depth);
  TEvalExpression& expression = *level.Expression;
  expression.Provider = Provider;

  const std::string_view key(Text);
  const std::size_t hash = TextHash(key);
  Slot* const slot = Find(key, hash);
  if (slot && slot->Text) {
    Kept& kept = *slot->Text;
    if (!kept.Error.empty()) throw Exception(kept.Error);
    return level.Runner.Run(expression, kept.Program);
  }

  // A text that an outer level evaluates without keeping it is in use, as a kept one would be.
  for (std::size_t i = 0; i + 1 < Depth; ++i) {
    const std::string* unkept = Levels[i]->Unkept;
    if (unkept && *unkept == Text) throw Exception(kExpressionInUse);
  }
  // The first evaluation of a text compiles and runs it, and only a mark of the text stays. The
  // second keeps what it compiled.
  Slot* const marked = slot && slot->Hash != 0 ? slot : nullptr;
  if (!marked) Mark(hash);
  expression.SetText(Text);
  if (!expression.ParseText()) {
    if (marked) {
      auto failed = std::make_unique<Kept>();
      failed->Key = Text;
      failed->Error = expression.CompileError;
      if (Fits(failed->Bytes(), 0)) Keep(*marked, std::move(failed));
    }
    throw Exception(expression.CompileError);
  }
  std::unique_ptr<Kept> compiled;
  if (marked) {
    compiled = std::make_unique<Kept>();
    level.Built.Build(*expression.Root(), expression);
    compiled->Program.CopyFrom(level.Built);
    compiled->Key = Text;
    // The program has its own texts: the tree goes at once.
    expression.Reset();
    if (Fits(compiled->Bytes(), 0)) {
      TEvalProgram& program = compiled->Program;
      Keep(*marked, std::move(compiled));
      return level.Runner.Run(expression, program);
    }
  }
  // Compiled for this evaluation only: the text is in use while it runs.
  struct Unkept {
    const std::string*& Text;
    ~Unkept() { Text = nullptr; }
  } unkept{level.Unkept};
  level.Unkept = &Text;
  if (marked) return level.Runner.Run(expression, compiled->Program);
  return expression.Evaluate();
}
