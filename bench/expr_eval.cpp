// Evaluation and parsing of typical conditions and quantities, beside the same expressions in
// muparserx (a benchmark-only dependency). Each sample is evaluated two ways of ours:
//
// - ours: a standard expression whose variables a table provider serves (the expression layer
//   alone);
// - engine: the engine's own path, TSpecRunTime::EvaluateExpression over a scheme whose Float
//   variables a, b and c hold the values, read through the engine's provider from the run's
//   value store, as every condition and action of a run is evaluated.
//
// The evaluations run on two sets of values: short decimals, whose results are short decimals
// as well, and values of ten significant digits (prices, measures, computed totals), whose
// results take all fifteen digits of the number texts. Each set is evaluated with fixed values
// and, as "<set>-changing", with the values changed before every evaluation (two value sets
// taken in turn), so that nothing remembered of the last values helps.
//
// Targets: an evaluation of ours takes at most the time muparserx takes, and one on the
// engine's path at most twice that, with either set of values; the 20-character condition is
// parsed and compiled at least 1,500,000 times per second.
//
// Beside each evaluation, Fixed measures what any evaluation behind the same interfaces pays
// besides its arithmetic: the provider's reads by name, one at each appearance of a variable,
// and the result text handed to the caller by value, which takes the heap from 16 characters on.

#include <benchmark/benchmark.h>
#include <muparserx/mpParser.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/runtime.h"
#include "expr/eval.h"
#include "expr/evalops.h"
#include "expr/typecvt.h"
#include "tests/support/loaded_scheme.h"
#include "tests/support/table_provider.h"

namespace {

struct Sample {
  const char* Name;
  const char* Ours;
  const char* Theirs;  // the same computation in muparserx syntax
};

// muparserx has no logical not: "~c" is written "(c==0)" there.
const Sample kSamples[] = {
    {"a+1.1", "a+1.1", "a+1.1"},
    {"2.2*a+1.1", "2.2*a+1.1", "2.2*a+1.1"},
    {"(2.2*a+1.1)*3.3", "(2.2*a+1.1)*3.3", "(2.2*a+1.1)*3.3"},
    {"a*b+c", "a*b+c", "a*b+c"},
    {"(a+b)/2", "(a+b)/2", "(a+b)/2"},
    {"a>b", "a>b", "a>b"},
    {"(a>1)&(b<2)|~c", "(a>1)&(b<2)|~c", "(a>1)&&(b<2)||(c==0)"},
    {"condition20", "(a+b>2.5)&(c<=b*2.0)", "(a+b>2.5)&&(c<=b*2.0)"},
};

// The values of a, b and c, as texts for us and as numbers for muparserx.
struct Values {
  const char* Name;
  const char* A;
  const char* B;
  const char* C;
};

// A set of values, and the other values of the set that take turns with them when the values
// change at every evaluation.
struct ValueSet {
  Values Set;
  Values Other;
};

const Values kShortValues = {"short", "1.5", "2.5", "0"};
const ValueSet kValueSets[] = {
    {kShortValues, {"short", "2.5", "0.5", "1"}},
    {{"digits10", "1.234567891", "2.718281828", "0.5772156649"},
     {"digits10", "3.141592654", "1.414213562", "0.6931471806"}},
};

// The values stay as they are, or change before every evaluation.
enum Change { kFixed, kChanging };

void FillTable(TTableProvider& provider, const Values& values = kShortValues) {
  provider.Logging = false;
  provider.Variables = {{"A", values.A}, {"B", values.B}, {"C", values.C}};
}

// The sample's text set on a standard expression over the table of the values.
struct OurExpression {
  OurExpression(const Sample& sample, const Values& values) {
    FillTable(Provider, values);
    Expression->Provider = &Provider;
    Expression->SetText(sample.Ours);
  }
  TTableProvider Provider;
  std::unique_ptr<TEvalExpression> Expression = CreateStandardExpression();
};

void OursEvaluate(benchmark::State& state, const Sample& sample, const ValueSet& values,
                  Change change) {
  OurExpression ours(sample, values.Set);
  if (change == kFixed) {
    for (auto _ : state) benchmark::DoNotOptimize(ours.Expression->Evaluate());
    return;
  }
  TTableProvider other;
  FillTable(other, values.Other);
  for (auto _ : state) {
    ours.Provider.Variables.swap(other.Variables);
    benchmark::DoNotOptimize(ours.Expression->Evaluate());
  }
}

SchemeParts EngineScheme(const Values& values) {
  SchemeParts parts;
  parts.Template.Variables = {
      {"a", vtFloat, values.A}, {"b", vtFloat, values.B}, {"c", vtFloat, values.C}};
  return parts;
}

// The engine on a scheme whose variables hold the values, the sample evaluated once (the
// first evaluation compiles the text).
struct Engine {
  Engine(const Sample& sample, const Values& values)
      : Scheme(EngineScheme(values)), Text(sample.Ours) {
    RunTime = std::make_unique<TSpecRunTime>(Scheme.Template.get(), Scheme.LinkMap.get());
    RunTime->EvaluateExpression(Text);
  }
  LoadedScheme Scheme;
  std::string Text;
  std::unique_ptr<TSpecRunTime> RunTime;
};

void EngineEvaluate(benchmark::State& state, const Sample& sample, const ValueSet& values,
                    Change change) {
  Engine engine(sample, values.Set);
  TSpecRunTime& runTime = *engine.RunTime;
  // The other values as the store holds them, swapped in whole before every evaluation.
  std::vector<std::string> other = {values.Other.A, values.Other.B, values.Other.C};
  for (auto _ : state) {
    if (change == kChanging) std::swap(runTime.Transition->Values, other);
    benchmark::DoNotOptimize(runTime.EvaluateExpression(engine.Text));
  }
}

// A compile parses the text and lays out the evaluation order of its tree.
void OursParse(benchmark::State& state, const Sample& sample) {
  auto expression = CreateStandardExpression();
  const std::string text = sample.Ours;
  for (auto _ : state) {
    expression->SetText(text);
    benchmark::DoNotOptimize(expression->Compile());
  }
  state.counters["parses/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// A new text evaluated at once: the parse, the compile and one evaluation.
void OursParseAndEvaluate(benchmark::State& state, const Sample& sample) {
  TTableProvider provider;
  FillTable(provider);
  auto expression = CreateStandardExpression();
  expression->Provider = &provider;
  const std::string text = sample.Ours;
  for (auto _ : state) {
    expression->SetText(text);
    benchmark::DoNotOptimize(expression->Evaluate());
  }
  state.counters["parses/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// A new string of the result's text, as Evaluate hands one to its caller, for Fixed.
[[gnu::noinline]] std::string HandOut(const std::string& text) {
  return text;
}

void OursFixed(benchmark::State& state, const Sample& sample, const Values& values) {
  OurExpression ours(sample, values);
  TTableProvider& provider = ours.Provider;
  // The reads one evaluation makes, in its order, as the provider logged them.
  provider.Logging = true;
  const std::string result = ours.Expression->Evaluate();
  provider.Logging = false;
  const std::string logged = "GetVariable ";
  std::vector<std::string> names;
  for (const std::string& entry : provider.Log)
    if (entry.starts_with(logged)) names.push_back(entry.substr(logged.size()));
  std::vector<std::string> texts(names.size());
  // Called through the interface, as the evaluator calls it.
  TEvalProvider* reader = &provider;
  benchmark::DoNotOptimize(reader);
  for (auto _ : state) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      texts[i].clear();
      benchmark::DoNotOptimize(reader->ReadVariable(names[i], texts[i]));
    }
    benchmark::DoNotOptimize(HandOut(result));
  }
}

struct TheirParser {
  explicit TheirParser(const Values& values = kShortValues)
      : Parser(mup::pckALL_NON_COMPLEX),
        A(static_cast<double>(TextToFloat(values.A))),
        B(static_cast<double>(TextToFloat(values.B))),
        C(static_cast<double>(TextToFloat(values.C))),
        VA(&A),
        VB(&B),
        VC(&C) {
    Parser.DefineVar("a", VA);
    Parser.DefineVar("b", VB);
    Parser.DefineVar("c", VC);
  }
  mup::ParserX Parser;
  mup::Value A, B, C;
  mup::Variable VA, VB, VC;
};

void TheirsEvaluate(benchmark::State& state, const Sample& sample, const ValueSet& values,
                    Change change) {
  TheirParser their(values.Set);
  their.Parser.SetExpr(sample.Theirs);
  their.Parser.Eval();
  if (change == kFixed) {
    for (auto _ : state) benchmark::DoNotOptimize(&their.Parser.Eval());
    return;
  }
  const double sets[2][3] = {{static_cast<double>(TextToFloat(values.Set.A)),
                              static_cast<double>(TextToFloat(values.Set.B)),
                              static_cast<double>(TextToFloat(values.Set.C))},
                             {static_cast<double>(TextToFloat(values.Other.A)),
                              static_cast<double>(TextToFloat(values.Other.B)),
                              static_cast<double>(TextToFloat(values.Other.C))}};
  int turn = 0;
  for (auto _ : state) {
    turn ^= 1;
    their.A = sets[turn][0];
    their.B = sets[turn][1];
    their.C = sets[turn][2];
    benchmark::DoNotOptimize(&their.Parser.Eval());
  }
}

// muparserx defers its parse to the first evaluation after SetExpr: this measures both.
void TheirsParse(benchmark::State& state, const Sample& sample) {
  TheirParser their;
  const mup::string_type text = sample.Theirs;
  for (auto _ : state) {
    their.Parser.SetExpr(text);
    benchmark::DoNotOptimize(&their.Parser.Eval());
  }
  state.counters["parses/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

const bool kRegistered = [] {
  for (const Sample& sample : kSamples) {
    const std::string name = sample.Name;
    for (const ValueSet& values : kValueSets) {
      for (Change change : {kFixed, kChanging}) {
        const std::string set =
            std::string(values.Set.Name) + (change == kChanging ? "-changing/" : "/") + name;
        benchmark::RegisterBenchmark(("Evaluate/ours/" + set).c_str(), OursEvaluate, sample, values,
                                     change);
        benchmark::RegisterBenchmark(("Evaluate/engine/" + set).c_str(), EngineEvaluate, sample,
                                     values, change);
        benchmark::RegisterBenchmark(("Evaluate/muparserx/" + set).c_str(), TheirsEvaluate, sample,
                                     values, change);
      }
      const std::string set = std::string(values.Set.Name) + "/" + name;
      benchmark::RegisterBenchmark(("Fixed/ours/" + set).c_str(), OursFixed, sample, values.Set);
    }
    benchmark::RegisterBenchmark(("Parse/ours/" + name).c_str(), OursParse, sample);
    benchmark::RegisterBenchmark(("ParseAndEvaluate/ours/" + name).c_str(), OursParseAndEvaluate,
                                 sample);
    benchmark::RegisterBenchmark(("ParseAndEvaluate/muparserx/" + name).c_str(), TheirsParse,
                                 sample);
  }
  return true;
}();

}  // namespace
