// The compiled texts: kept programs by their text, run on one expression per nesting level.

#include "expr/evalcompiled.h"

#include <memory>
#include <string>

#include "expr/evalops.h"
#include "expr/evalprogram.h"
#include "platform/errors.h"

struct TEvalCompiledTexts::Level {
  Level() : Expression(CreateStandardExpression()) {}
  std::unique_ptr<TEvalExpression> Expression;
  TEvalRunner Runner;
  // The program each text is built in; a kept one is a copy of just its size.
  TEvalProgram Built;
  // The text this level evaluates without keeping it, while it does.
  const std::string* Unkept = nullptr;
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

}  // namespace

TEvalCompiledTexts::TEvalCompiledTexts(std::size_t MaxBytes) : ByteBound(MaxBytes) {}

TEvalCompiledTexts::~TEvalCompiledTexts() = default;

void TEvalCompiledTexts::Clear() {
  if (Depth > 0) throw Exception(kExpressionInUse);
  Table().swap(Texts);
  KeptBytes = 0;
}

std::size_t TEvalCompiledTexts::Bytes() const {
  return KeptBytes + Texts.bucket_count() * sizeof(void*);
}

TEvalCompiledTexts::Kept* TEvalCompiledTexts::Keep(const std::string& Text,
                                                   const TEvalProgram* Built,
                                                   const std::string& Error) {
  // A text's node (its key and what it keeps, the link to the next node and the cached hash) and
  // the heap of each.
  const std::size_t bytes = sizeof(Table::value_type) + 2 * sizeof(void*) +
                            TEvalProgram::HeapOf(Text) + TEvalProgram::HeapOf(Error) +
                            (Built ? Built->Bytes() : 0);
  // The table grows before the text fills it, never inside the insertion, so that its buckets
  // are counted with the text: to room for twice the texts, which a prime count of buckets never
  // doubles.
  const std::size_t count = Texts.size() + 1;
  const bool grows = count >= Texts.bucket_count() * Texts.max_load_factor();
  const std::size_t buckets = grows ? 4 * count : Texts.bucket_count();
  if (KeptBytes + bytes + buckets * sizeof(void*) > ByteBound) return nullptr;
  if (grows) Texts.reserve(2 * count);
  const auto entry = Texts.try_emplace(Text).first;
  Kept& kept = entry->second;
  // A copy that fails (no memory) takes its entry with it: none is left to run an empty
  // program at the next evaluation.
  try {
    kept.Error = Error;
    if (Built) kept.Program.CopyFrom(*Built);
  } catch (...) {
    Texts.erase(entry);
    throw;
  }
  KeptBytes += bytes;
  return &kept;
}

std::string TEvalCompiledTexts::Evaluate(const std::string& Text) {
  if (Levels.size() <= Depth) Levels.push_back(std::make_unique<Level>());
  Level& level = *Levels[Depth];
  const NestedScope nested(Depth);
  TEvalExpression& expression = *level.Expression;
  expression.Provider = Provider;

  const auto found = Texts.find(std::string_view(Text));
  if (found != Texts.end()) {
    Kept& kept = found->second;
    if (!kept.Error.empty()) throw Exception(kept.Error);
    return level.Runner.Run(expression, kept.Program);
  }

  // A text that an outer level evaluates without keeping it is in use, as a kept one would be.
  for (std::size_t i = 0; i + 1 < Depth; ++i) {
    const std::string* unkept = Levels[i]->Unkept;
    if (unkept && *unkept == Text) throw Exception(kExpressionInUse);
  }
  expression.SetText(Text);
  if (!expression.ParseText()) {
    Keep(Text, nullptr, expression.CompileError);
    throw Exception(expression.CompileError);
  }
  level.Built.Build(*expression.Root(), expression);
  // The program has its own texts: the tree goes at once.
  expression.Reset();
  if (Kept* kept = Keep(Text, &level.Built, std::string())) {
    return level.Runner.Run(expression, kept->Program);
  }
  // Beyond the bound: run for this evaluation only, the text in use while it runs.
  struct Unkept {
    const std::string*& Text;
    ~Unkept() { Text = nullptr; }
  } unkept{level.Unkept};
  level.Unkept = &Text;
  return level.Runner.Run(expression, level.Built);
}
