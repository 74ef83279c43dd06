/*
 * Helpers for the engine tests. Product builds catalogue records, and FixedDateLocale installs
 * itself as the user locale for its lifetime, then restores the previous one. EngineRun loads a
 * scheme, builds a runtime on its template and link map, and wires in the screen and report forms.
 * Each screen show then appends one entry to each of its four lists, so entry i of each list
 * describes the same show. ElementName turns model objects into readable names such as "screen 1".
 */
#include "tests/engine/engine_fixture.h"

#include "graph/elements.h"
#include "model/core.h"
#include "model/pricelist.h"
#include "model/saver.h"
#include "tests/support/model_support.h"

ProductRecord Product(const std::string& code, const std::string& name) {
  ProductRecord product;
  product.Code = code;
  // A name is stored under key "0" only when given; Product("P3") has no name entry.
  if (!name.empty()) product.Name = {{"0", name}};
  return product;
}

FixedDateLocale::FixedDateLocale(char separator)
    : Separator(separator), Previous(SetUserLocale(this)) {}

FixedDateLocale::~FixedDateLocale() {
  SetUserLocale(Previous);
}

// RunTime is built from Scheme's template and link map, so Scheme must be constructed first.
EngineRun::EngineRun(const SchemeParts& parts)
    : Scheme(parts), RunTime(Scheme.Template.get(), Scheme.LinkMap.get()) {
  RunTime.ScreenForm = &ScreenForm;
  RunTime.ReportForm = &ReportForm;
  ScreenForm.OnShow = [this] {
    Shown.push_back(ElementName(*Scheme.Template, RunTime.LastElement()));
    HistoriesShown.push_back(HistoryNames());
    QuantitiesShown.push_back(RunTime.Transition->Quantities());
    BackEnabledShown.push_back(ScreenForm.BackBtnEnabled);
  };
}

EngineRun::~EngineRun() {
  // UIText is the engine's module-level copy: the next test starts from the initial texts.
  for (int i = 0; i < kServiceStringCount; ++i) {
    UIText[static_cast<std::size_t>(i)] = kInitialUIText[static_cast<std::size_t>(i)];
  }
}

// Start comes before Run, so Run always works on a started engine.
void EngineRun::StartAndRun() {
  RunTime.Start();
  RunTime.Run();
}

std::vector<std::string> EngineRun::HistoryNames() const {
  std::vector<std::string> names;
  for (const TSpecObject* element : RunTime.History) {
    names.push_back(ElementName(*Scheme.Template, element));
  }
  return names;
}

// Indexes come from the template's look-ups; for example, option 2 of decision point 0 gives
// "option 0.2".
std::string ElementName(const TSpecTemplate& templ, const TSpecObject* element) {
  if (!element) return "none";
  switch (element->ObjectKind()) {
    case TSpecObjectKind::Start:
      return "start";
    case TSpecObjectKind::Finish:
      return "finish";
    case TSpecObjectKind::Screen:
      return "screen " +
             std::to_string(templ.IndexOfScreen(static_cast<const TSpecScreen*>(element)));
    case TSpecObjectKind::Action:
      return "action " +
             std::to_string(templ.IndexOfAction(static_cast<const TSpecAction*>(element)));
    case TSpecObjectKind::DecisionPoint:
      return "decision " + std::to_string(templ.IndexOfDecisionPoint(
                               static_cast<const TSpecDecisionPoint*>(element)));
    case TSpecObjectKind::Option: {
      const auto* option = static_cast<const TSpecOption*>(element);
      return "option " + std::to_string(templ.IndexOfDecisionPoint(option->DecisionPoint())) + "." +
             std::to_string(option->DecisionPoint()->IndexOfOption(option));
    }
  }
  // Reached only for a kind the switch does not name.
  return "?";
}
