/*
 * Tests the engine's run loop with scripted screen and report forms. Each test builds SchemeParts
 * (template, products and graph), wraps them in EngineRun and gives the forms a script of button
 * clicks. It then runs from the start and checks what was shown, the history, the undo records,
 * the quantities, the values and the messages. Chain builds the common linear graph, and
 * AddProduct and SetValue build action records for it. Some tests call TSpecRunTime's Start, Step,
 * Advance and Run directly to check single steps or to catch what Run raises.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/core.h"
#include "platform/errors.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/model_support.h"

namespace {

using Names = std::vector<std::string>;

// Graph element indexes of a chain built by Chain below.
struct ChainGraph {
  int Start = 0;
  int Finish = 0;
};

// Adds the start and the finish, then links start -> elements... -> finish in order. Each
// element is (kind, index); decision points are left by their default option, whose point
// index is their condition count.
ChainGraph Chain(SchemeParts& parts,
                 const std::vector<std::pair<std::uint8_t, std::uint16_t>>& elements,
                 bool linkToFinish = true) {
  GraphSection& g = parts.Graph;
  ChainGraph chain;
  // The start and the finish are added before the loop, so both exist even for an empty element
  // list, where the start links straight to the finish.
  chain.Start = g.Add({.Kind = gkStart});
  chain.Finish = g.Add({.Kind = gkFinish});
  int previous = chain.Start;
  // point is the option on the previous element that the next link leaves from. It is 0 after the
  // start, a screen or an action. After a decision point it is the condition count, which is its
  // default option: a decision with conditions {"0"} has options 0 and 1, and the chain goes on
  // from 1.
  std::uint16_t point = 0;
  for (const auto& [kind, index] : elements) {
    const int element = g.Add({.Kind = kind, .Index = index});
    g.Link(previous, point, element);
    previous = element;
    // Reads the condition count from parts.Template, so DecisionPoints must be filled before Chain
    // is called, and a decision's index must be in range.
    point = kind == gkDecision
                ? static_cast<std::uint16_t>(parts.Template.DecisionPoints[index].Conditions.size())
                : 0;
  }
  // With linkToFinish false the last element keeps no outgoing link, which the tests use for runs
  // that stop where no link leaves.
  if (linkToFinish) g.Link(previous, point, chain.Finish);
  return chain;
}

// Quantity is kept as expression text and evaluated when the action runs, as in "N+0.5" below.
ActionRecord AddProduct(const std::string& code, const std::string& quantity) {
  ActionRecord action;
  action.Kind = akAddProduct;
  action.ProductCode = code;
  action.Quantity = quantity;
  return action;
}
// NewValue is an expression text whose result the run stores into Variable.
ActionRecord SetValue(const std::string& variable, const std::string& value) {
  ActionRecord action;
  action.Kind = akSetValue;
  action.Variable = variable;
  action.NewValue = value;
  return action;
}

TEST(RunLoop, StartLinkedToTheFinishShowsTheReportAtOnceWithBackDisabled) {
  // Close and CloseBox must both end the report alike, so each gets a fresh scheme and run.
  for (TScriptButton button : {TScriptButton::Close, TScriptButton::CloseBox}) {
    SchemeParts parts;
    parts.Template.Variables = {{"V", vtInteger, "4"}};
    parts.Products = {Product("P")};
    Chain(parts, {});
    EngineRun run(parts);
    run.ReportForm.Script = {button};

    run.StartAndRun();

    EXPECT_TRUE(run.RunTime.Finished);
    EXPECT_EQ(run.ScreenForm.ShowCount, 0);
    EXPECT_EQ(run.ReportForm.ShowCount, 1);
    // Back is disabled on this report because no screen precedes it to return to.
    EXPECT_EQ(run.ReportForm.BackEnabledAtShow, std::vector<bool>{false});
    EXPECT_EQ(run.ReportForm.ShownTemplate, run.Scheme.Template.get());
    // The one product was never added, so its quantity is "0", and V keeps its initial "4".
    EXPECT_EQ(run.ReportForm.ShownQuantities, Names{"0"});
    EXPECT_EQ(run.ReportForm.ShownValues, Names{"4"});
    EXPECT_EQ(run.HistoryNames(), (Names{"start", "finish"}));
    EXPECT_TRUE(run.Messages.Shown.empty());
  }
}

TEST(RunLoop, BackOverTwoAddedQuantitiesRestoresThemAndTheHistory) {
  SchemeParts parts;
  parts.Template.Screens = {{}, {}};
  parts.Template.Actions = {AddProduct("P", "2"), AddProduct("P", "3")};
  parts.Products = {Product("P")};
  Chain(parts, {{gkScreen, 0}, {gkAction, 0}, {gkAction, 1}, {gkScreen, 1}});
  EngineRun run(parts);
  // Next on screen 0 runs both actions (2+3 = 5) and shows screen 1. Back returns to screen 0 and
  // undoes both, Next redoes them, and Next on screen 1 reaches the report.
  run.ScreenForm.Script = {ClickStep(TScriptButton::Next), ClickStep(TScriptButton::Back),
                           ClickStep(TScriptButton::Next), ClickStep(TScriptButton::Next)};
  run.ReportForm.Script = {TScriptButton::Close};

  run.StartAndRun();

  EXPECT_EQ(run.Shown, (Names{"screen 0", "screen 1", "screen 0", "screen 1"}));
  const Names all = {"start", "screen 0", "action 0", "action 1", "screen 1"};
  EXPECT_EQ(run.HistoriesShown,
            (std::vector<Names>{{"start", "screen 0"}, all, {"start", "screen 0"}, all}));
  // Quantities at each showing: "0" before the actions, "5" after both, "0" again once Back has
  // undone them.
  EXPECT_EQ(run.QuantitiesShown, (std::vector<Names>{{"0"}, {"5"}, {"0"}, {"5"}}));
  EXPECT_EQ(run.BackEnabledShown, (std::vector<bool>{false, true, false, true}));
  EXPECT_EQ(run.ReportForm.ShownQuantities, Names{"5"});
  // For each add-product step the undo records hold the product code and the quantity it had
  // before: "0" before adding 2 and "2" before adding 3. Other steps leave both blank.
  EXPECT_EQ(run.RunTime.UndoCodes, (Names{"", "", "P", "P", "", ""}));
  EXPECT_EQ(run.RunTime.UndoQuantities, (Names{"", "", "0", "2", "", ""}));
  EXPECT_TRUE(run.Messages.Shown.empty());
}

TEST(RunLoop, BackOnTheReportReturnsToTheLastScreenAndUndoesWhatFollowedIt) {
  SchemeParts parts;
  parts.Template.Screens = {{}};
  parts.Template.Actions = {AddProduct("P", "2"), SetValue("V", "V+1")};
  parts.Template.Variables = {{"V", vtInteger, "0"}};
  parts.Products = {Product("P")};
  Chain(parts, {{gkScreen, 0}, {gkAction, 0}, {gkAction, 1}});
  EngineRun run(parts);
  run.ScreenForm.Script = {ClickStep(TScriptButton::Next), ClickStep(TScriptButton::Next)};
  // Back on the report returns to screen 0 and undoes the addition made after it. The second pass
  // adds 2 again, so the report shows "2", not "4".
  run.ReportForm.Script = {TScriptButton::Back, TScriptButton::Close};

  run.StartAndRun();

  EXPECT_EQ(run.Shown, (Names{"screen 0", "screen 0"}));
  EXPECT_EQ(run.QuantitiesShown, (std::vector<Names>{{"0"}, {"0"}}));
  EXPECT_EQ(run.ReportForm.ShowCount, 2);
  EXPECT_EQ(run.ReportForm.BackEnabledAtShow, (std::vector<bool>{true, true}));
  EXPECT_EQ(run.ReportForm.ShownQuantities, Names{"2"});
  // Set values are not undone: the action ran twice.
  EXPECT_EQ(run.ReportForm.ShownValues, Names{"2"});
  EXPECT_TRUE(run.RunTime.Finished);
}

// Two screens; a decision point whose conditional options lead to screen i and whose default
// option leads to the finish.
TEST(RunLoop, DecisionPointTakesTheFirstTrueOrDefaultOptionAndAnErrorCountsAsFalse) {
  struct Row {
    std::string name = {};
    std::vector<std::string> conditions = {};  // file order: the model holds them reversed
    // When set, 27 filler strings are pushed first so that this text lands at index 27, the index
    // that holds the calculation-error text in UIText.
    std::string serviceString27 = {};
    Names shown = {};
    Names messages = {};
    // The name of the element the run stands on at its end. It is "none" where a shown screen was
    // closed.
    std::string current = {};
  };
  // The conditions are reversed into the model, so option i tests the i-th condition from the end.
  // For {"1", ""}, option 0 tests "" (false, no message) and option 1 tests "1", which is true and
  // leads to screen 1. For {"0", "Missing>0"}, option 0 raises and counts as false, option 1 is
  // false, and default option 2 reaches the finish.
  const std::vector<Row> rows = {
      {.name = "raising, false, default",
       .conditions = {"0", "Missing>0"},
       .shown = {},
       .messages = {"Error during calculation"},
       .current = "option 0.2"},
      {.name = "the scheme's message takes the error's text",
       .conditions = {"0", "Missing>0"},
       .serviceString27 = "Calc: %s %d",
       .shown = {},
       .messages = {"Calc: Invalid variable name: \"MISSING\"\r\n1 %d"},
       .current = "option 0.2"},
      {.name = "an empty condition is false without a message",
       .conditions = {"1", ""},
       .shown = {"screen 1"},
       .messages = {},
       .current = "none"},
      {.name = "the first true option wins",
       .conditions = {"1", "2>1"},
       .shown = {"screen 0"},
       .messages = {},
       .current = "none"},
      {.name = "only the default option",
       .conditions = {},
       .shown = {},
       .messages = {},
       .current = "option 0.0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SchemeParts parts;
    if (!row.serviceString27.empty()) {
      // Every filler is a placeholder, so only index 27 matters to the expected message.
      for (int i = 0; i < 27; ++i) parts.Template.ServiceStrings.push_back({{"0", "x"}});
      parts.Template.ServiceStrings.push_back({{"0", row.serviceString27}});
    }
    parts.Template.Screens = {{}, {}};
    parts.Template.DecisionPoints = {{"dp", row.conditions}};
    GraphSection& g = parts.Graph;
    const int start = g.Add({.Kind = gkStart});
    const int finish = g.Add({.Kind = gkFinish});
    const int decision = g.Add({.Kind = gkDecision, .Index = 0});
    g.Link(start, 0, decision);
    const auto count = static_cast<std::uint16_t>(row.conditions.size());
    for (std::uint16_t option = 0; option < count; ++option) {
      // Option i leads to screen i, so Shown tells which option was taken.
      g.Link(decision, option, g.Add({.Kind = gkScreen, .Index = option}));
    }
    // The default option, numbered after the conditions, leads to the finish; only this path shows
    // the report.
    g.Link(decision, count, finish);
    EngineRun run(parts);
    // A screen, if one is shown, is closed at once, so the report appears only when the default
    // option was taken.
    run.ScreenForm.Script = {ClickStep(TScriptButton::Close)};
    run.ReportForm.Script = {TScriptButton::Close};

    run.StartAndRun();

    EXPECT_EQ(run.Shown, row.shown);
    EXPECT_EQ(run.ReportForm.ShowCount, row.shown.empty() ? 1 : 0);
    EXPECT_EQ(run.Messages.Shown, row.messages);
    // "option 0.2" names decision 0's option 2, the default after two conditions. "none" follows a
    // Close, which leaves Current null.
    EXPECT_EQ(ElementName(*run.Scheme.Template, run.RunTime.Current), row.current);
    // The start links straight to the decision, so it is always the history's second entry.
    EXPECT_EQ(run.HistoryNames()[1], "decision 0");
  }
}

TEST(RunLoop, ActionsSetValuesAndAddQuantitiesAndShowCalculationErrors) {
  struct Row {
    std::string name;
    std::vector<ActionRecord> actions;
    Names values;
    Names quantities;
    Names messages = {};
  };
  const std::string error = "Error during calculation";
  // N starts at 2 and S at "s". "N*2" gives 4, and concat then gives "4!". A raising set-value
  // leaves N as the empty text and shows the message. An unknown variable or product code is
  // skipped without a message. N+0.5 then -3 gives 2.5-3 = -0.5, and an empty quantity adds
  // nothing to the 1 already added.
  const std::vector<Row> rows = {
      {"set value",
       {SetValue("N", "N*2"), SetValue("S", "concat(N,\"!\")")},
       {"4", "\"4!\""},
       {"0"}},
      // The empty expression is the empty string constant, not the empty text.
      {"set value with an empty expression", {SetValue("S", "")}, {"2", "\"\""}, {"0"}},
      {"set value raising", {SetValue("N", "1+")}, {"", "\"s\""}, {"0"}, {error}},
      {"set value of an unknown variable", {SetValue("Z", "1")}, {"2", "\"s\""}, {"0"}},
      {"add product", {AddProduct("P", "N+0.5"), AddProduct("P", "-3")}, {"2", "\"s\""}, {"-0.5"}},
      {"add product with an empty quantity",
       {AddProduct("P", "1"), AddProduct("P", "")},
       {"2", "\"s\""},
       {"1"}},
      {"add product raising", {AddProduct("P", "N/0")}, {"2", "\"s\""}, {"0"}, {error}},
      {"add product of an unknown code", {AddProduct("Z", "1")}, {"2", "\"s\""}, {"0"}},
      // A sum beyond the stored number range is shown and leaves the quantity as it was.
      {"quantity beyond the number range",
       {AddProduct("P", "power(10,308)"), AddProduct("P", "power(10,308)")},
       {"2", "\"s\""},
       {"1E308"},
       {error}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SchemeParts parts;
    parts.Template.Variables = {{"N", vtInteger, "2"}, {"S", vtString, "\"s\""}};
    parts.Template.Actions = row.actions;
    parts.Products = {Product("P")};
    std::vector<std::pair<std::uint8_t, std::uint16_t>> chain;
    // Each action becomes its own chain element, in record order.
    for (std::size_t i = 0; i < row.actions.size(); ++i) {
      chain.push_back({gkAction, static_cast<std::uint16_t>(i)});
    }
    Chain(parts, chain);
    EngineRun run(parts);
    run.ReportForm.Script = {TScriptButton::Close};

    run.StartAndRun();

    EXPECT_EQ(run.ReportForm.ShownValues, row.values);
    EXPECT_EQ(run.ReportForm.ShownQuantities, row.quantities);
    EXPECT_EQ(run.Messages.Shown, row.messages);
    // The run ends standing on the last action, whose link led to the finish, e.g. "action 1" for
    // two actions.
    EXPECT_EQ(ElementName(*run.Scheme.Template, run.RunTime.Current),
              "action " + std::to_string(row.actions.size() - 1));
  }
}

TEST(RunLoop, FirstScreenHasBackDisabledAlsoAfterActionsAndDecisionPoints) {
  SchemeParts parts;
  parts.Template.Screens = {{}, {}};
  parts.Template.Actions = {SetValue("V", "1")};
  parts.Template.DecisionPoints = {{"dp", {"0"}}};
  parts.Template.Variables = {{"V", vtInteger, "0"}};
  // The decision's only condition is "0", which is false, so its default option leads on to screen
  // 0 as Chain linked it.
  Chain(parts, {{gkAction, 0}, {gkDecision, 0}, {gkScreen, 0}, {gkScreen, 1}});
  EngineRun run(parts);
  run.ScreenForm.Script = {ClickStep(TScriptButton::Next), ClickStep(TScriptButton::Back),
                           ClickStep(TScriptButton::Next), ClickStep(TScriptButton::Next)};
  run.ReportForm.Script = {TScriptButton::Back, TScriptButton::Close};
  // This fifth Next serves the screen shown again after Back on the report.
  run.ScreenForm.Script.push_back(ClickStep(TScriptButton::Next));

  run.StartAndRun();

  EXPECT_EQ(run.Shown, (Names{"screen 0", "screen 1", "screen 0", "screen 1", "screen 1"}));
  // Screen 0 has Back disabled even though an action and a decision precede it in the history,
  // because no earlier screen exists.
  EXPECT_EQ(run.BackEnabledShown, (std::vector<bool>{false, true, false, true, true}));
  // After Back, the history keeps the action and the decision that came before screen 0.
  EXPECT_EQ(run.HistoriesShown[2], (Names{"start", "action 0", "decision 0", "screen 0"}));
  EXPECT_EQ(run.ReportForm.BackEnabledAtShow, (std::vector<bool>{true, true}));
}

TEST(RunLoop, RunEndsSilentlyWhenNoLinkLeavesTheCurrentElement) {
  struct Row {
    std::string name;
    std::vector<std::pair<std::uint8_t, std::uint16_t>> chain;
    Names shown;
    Names history;
  };
  const std::vector<Row> rows = {
      {"start without a link", {}, {}, {"start"}},
      {"screen without a link", {{gkScreen, 0}}, {"screen 0"}, {"start", "screen 0"}},
      {"action without a link", {{gkAction, 0}}, {}, {"start", "action 0"}},
      {"option without a link", {{gkDecision, 0}}, {}, {"start", "decision 0"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SchemeParts parts;
    parts.Template.Screens = {{}};
    parts.Template.Actions = {SetValue("V", "1")};
    parts.Template.Variables = {{"V", vtInteger, "0"}};
    // With no conditions the decision has only its default option, 0, which nothing links here.
    parts.Template.DecisionPoints = {{"dp", {}}};
    Chain(parts, row.chain, false);
    EngineRun run(parts);
    run.ScreenForm.Script = {ClickStep(TScriptButton::Next)};

    run.StartAndRun();

    EXPECT_TRUE(run.RunTime.Finished);
    EXPECT_EQ(run.Shown, row.shown);
    EXPECT_EQ(run.HistoryNames(), row.history);
    EXPECT_EQ(run.ReportForm.ShowCount, 0);
    EXPECT_TRUE(run.Messages.Shown.empty());
  }
}

// A scheme that goes round through actions and decision points alone would step for ever,
// its history growing without bound: the run ends with an error that the start-up reports.
TEST(RunLoop, RunThatNeverShowsAScreenAgainEndsWithAnError) {
  struct Row {
    std::string name;
    bool screenFirst;
    bool throughDecision;
  };
  const std::vector<Row> rows = {
      {"an action linked to itself", false, false},
      {"an action and a decision point linked in a ring", false, true},
      {"a ring after a screen", true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SchemeParts parts;
    parts.Template.Screens = {{}};
    parts.Template.Actions = {SetValue("V", "V+1")};
    parts.Template.Variables = {{"V", vtInteger, "0"}};
    parts.Template.DecisionPoints = {{"dp", {}}};
    GraphSection& g = parts.Graph;
    // previous is the element the ring is entered from: the start, or the screen when screenFirst
    // is set.
    int previous = g.Add({.Kind = gkStart});
    // The finish is added but never linked, so the ring has no way out.
    g.Add({.Kind = gkFinish});
    if (row.screenFirst) {
      const int screen = g.Add({.Kind = gkScreen, .Index = 0});
      g.Link(previous, 0, screen);
      previous = screen;
    }
    const int action = g.Add({.Kind = gkAction, .Index = 0});
    g.Link(previous, 0, action);
    if (row.throughDecision) {
      const int decision = g.Add({.Kind = gkDecision, .Index = 0});
      g.Link(action, 0, decision);
      // The decision has no conditions, so option 0 is its default, and linking it back to the
      // action closes the ring.
      g.Link(decision, 0, action);
    } else {
      g.Link(action, 0, action);
    }
    EngineRun run(parts);
    run.ScreenForm.Script = {ClickStep(TScriptButton::Next)};

    // Start and Run are called directly so the exception reaches this test.
    run.RunTime.Start();
    try {
      run.RunTime.Run();
      ADD_FAILURE() << "the run ended without an error";
    } catch (const Exception& error) {
      EXPECT_STREQ(error.what(), "The run goes round without showing a screen.");
    }

    EXPECT_TRUE(run.RunTime.Finished);
    // After the error the run is Finished with Current null, so no report follows.
    EXPECT_EQ(run.RunTime.Current, nullptr);
    EXPECT_EQ(run.Shown.size(), row.screenFirst ? 1U : 0U);
    EXPECT_EQ(run.ReportForm.ShowCount, 0);
  }
}

// Long loops that end are no endless ones, and the screen between them starts the count anew.
TEST(RunLoop, LongLoopsThatEndRunToTheReport) {
  SchemeParts parts;
  parts.Template.Screens = {{}};
  parts.Template.Actions = {SetValue("V", "V+1"), SetValue("W", "W+1")};
  parts.Template.Variables = {{"V", vtInteger, "0"}, {"W", vtInteger, "0"}};
  // Each loop's option 0 goes back to its action while the counter is below 30000, and option 1,
  // the default, moves on. Each action therefore runs 30000 times.
  parts.Template.DecisionPoints = {{"dp", {"V<30000"}}, {"dp2", {"W<30000"}}};
  GraphSection& g = parts.Graph;
  const int start = g.Add({.Kind = gkStart});
  const int finish = g.Add({.Kind = gkFinish});
  const int first = g.Add({.Kind = gkAction, .Index = 0});
  const int firstLoop = g.Add({.Kind = gkDecision, .Index = 0});
  const int screen = g.Add({.Kind = gkScreen, .Index = 0});
  const int second = g.Add({.Kind = gkAction, .Index = 1});
  const int secondLoop = g.Add({.Kind = gkDecision, .Index = 1});
  g.Link(start, 0, first);
  g.Link(first, 0, firstLoop);
  g.Link(firstLoop, 0, first);
  g.Link(firstLoop, 1, screen);
  g.Link(screen, 0, second);
  g.Link(second, 0, secondLoop);
  g.Link(secondLoop, 0, second);
  g.Link(secondLoop, 1, finish);
  EngineRun run(parts);
  run.ScreenForm.Script = {ClickStep(TScriptButton::Next)};
  run.ReportForm.Script = {TScriptButton::Close};

  run.StartAndRun();

  EXPECT_TRUE(run.RunTime.Finished);
  // The action at V=29999 makes 30000, then V<30000 is false and the default option is taken.
  EXPECT_EQ(run.RunTime.Transition->GetValue("V"), "30000");
  EXPECT_EQ(run.RunTime.Transition->GetValue("W"), "30000");
  EXPECT_EQ(run.Shown.size(), 1U);
  EXPECT_EQ(run.ReportForm.ShowCount, 1);
}

TEST(RunLoop, ALoopOverTheChosenProductsTakesEachOnceInPriceListOrder) {
  // A, B, a second A and C; A and C are added before the loop, B never.
  SchemeParts parts;
  // A appears twice in the price list. The first entry is "first" and the second is "second".
  parts.Products = {Product("A", "first"), Product("B", "bolt"), Product("A", "second"),
                    Product("C", "cable")};
  parts.Template.Variables = {{"Item", vtString, ""}, {"Seen", vtString, ""}};
  parts.Template.Actions = {
      AddProduct("A", "2"),
      AddProduct("C", "0.5"),
      SetValue("Item", "firstitem()"),
      SetValue("Seen", "concat(Seen,concat(iteminfo(Item,1),quantity(Item)))"),
      SetValue("Item", "nextitem()"),
  };
  // Option 0 is true once nextitem has returned the empty text, and it leads to the finish.
  parts.Template.DecisionPoints = {{"more", {"Item=\"\""}}};
  GraphSection& g = parts.Graph;
  const int start = g.Add({.Kind = gkStart});
  const int finish = g.Add({.Kind = gkFinish});
  std::vector<int> actions;
  // Five action elements, in the order of the records above.
  for (std::uint16_t i = 0; i < 5; ++i) actions.push_back(g.Add({.Kind = gkAction, .Index = i}));
  const int more = g.Add({.Kind = gkDecision, .Index = 0});
  g.Link(start, 0, actions[0]);
  g.Link(actions[0], 0, actions[1]);
  g.Link(actions[1], 0, actions[2]);
  g.Link(actions[2], 0, more);
  g.Link(more, 0, finish);      // no item left
  g.Link(more, 1, actions[3]);  // the default option: the loop's body
  g.Link(actions[3], 0, actions[4]);
  g.Link(actions[4], 0, more);
  EngineRun run(parts);
  run.ReportForm.Script = {TScriptButton::Close};

  run.StartAndRun();

  // The second A is listed by its code, so it counts with the first one's quantity and name.
  EXPECT_EQ(run.RunTime.Transition->GetValue("Seen"), "\"first2first2cable0.5\"");
  // Quantities follow the price list entries: the first A holds 2, B and the second A hold 0, and
  // C holds 0.5.
  EXPECT_EQ(run.RunTime.Transition->Quantities(), (Names{"2", "0", "0", "0.5"}));
  EXPECT_TRUE(run.Messages.Shown.empty());
  EXPECT_EQ(run.ReportForm.ShowCount, 1);
}

TEST(RunLoop, CloseOnAScreenEndsTheRunWithoutTheReport) {
  for (TScriptButton button : {TScriptButton::Close, TScriptButton::CloseBox}) {
    SchemeParts parts;
    parts.Template.Screens = {{}};
    Chain(parts, {{gkScreen, 0}});
    EngineRun run(parts);
    // The only screen is closed at once, so the chain's link to the finish is never followed.
    run.ScreenForm.Script = {ClickStep(button)};

    run.StartAndRun();

    EXPECT_TRUE(run.RunTime.Finished);
    EXPECT_EQ(run.RunTime.Current, nullptr);
    EXPECT_EQ(run.ReportForm.ShowCount, 0);
  }
}

TEST(RunLoop, DecisionPointWithoutOptionsEndsTheRun) {
  SchemeParts parts;
  parts.Template.DecisionPoints = {{"dp", {}}};
  // No link from its option either: a link from an option that is gone cannot be resolved.
  Chain(parts, {{gkDecision, 0}}, false);
  EngineRun run(parts);
  // The options are cleared after the run is built, so the decision has none when the run reaches
  // it. The run then stops with Current on the start.
  run.Scheme.Template->DecisionPoints(0)->ClearOptions();
  run.StartAndRun();
  EXPECT_TRUE(run.RunTime.Finished);
  EXPECT_EQ(run.RunTime.Current, run.Scheme.Template->Start());
  EXPECT_EQ(run.ReportForm.ShowCount, 0);
}

TEST(RunLoop, BackWithoutAnEarlierScreenRestartsForwardFromTheStart) {
  SchemeParts parts;
  parts.Template.Screens = {{}};
  parts.Template.Actions = {AddProduct("P", "2")};
  parts.Products = {Product("P")};
  Chain(parts, {{gkAction, 0}, {gkScreen, 0}});
  EngineRun run(parts);
  TSpecRunTime& engine = run.RunTime;
  engine.Start();
  // One Step performs the action, which adds 2 of P, and pushes the screen.
  engine.Step();  // the action, then the screen is pushed
  ASSERT_EQ(run.HistoryNames(), (Names{"start", "action 0", "screen 0"}));
  ASSERT_EQ(engine.Transition->Quantities(), Names{"2"});

  // Going back from the only screen finds no earlier screen. The screen is popped, the action's
  // addition is undone to "0", Current returns to the start, and GoingBack is cleared.
  engine.GoingBack = true;
  engine.Advance();

  EXPECT_EQ(run.HistoryNames(), (Names{"start", "action 0"}));
  EXPECT_EQ(engine.Transition->Quantities(), Names{"0"});
  EXPECT_EQ(engine.Current, run.Scheme.Template->Start());
  EXPECT_FALSE(engine.GoingBack);
  // Stepping forward performs the action again, since nothing recorded that it ran.
  engine.Step();  // the action is performed anew
  EXPECT_EQ(engine.Transition->Quantities(), Names{"2"});
  EXPECT_EQ(run.HistoryNames(), (Names{"start", "action 0", "screen 0"}));
}

TEST(RunLoop, StartPutsTheServiceStringsOnBothFormsAndResetsTheRun) {
  SchemeParts parts;
  // Each service string i holds "Si&", so each label below shows which index it came from.
  for (int i = 0; i < kServiceStringCount; ++i) {
    parts.Template.ServiceStrings.push_back({{"0", "S" + std::to_string(i) + "&"}});
  }
  parts.Template.Variables = {{"V", vtInteger, "3"}};
  parts.Template.Actions = {SetValue("V", "V+1"), AddProduct("P", "1")};
  parts.Products = {Product("P")};
  Chain(parts, {{gkAction, 0}, {gkAction, 1}});
  EngineRun run(parts);
  // Before Start, UIText holds its initial texts, and index 27 is the calculation-error message.
  EXPECT_EQ(UIText[27], "Error during calculation");

  run.RunTime.Start();

  auto s = [](int i) { return "S" + std::to_string(i) + "&"; };
  for (int i = 0; i < kServiceStringCount; ++i) EXPECT_EQ(UIText[i], s(i));
  const TScriptedScreenForm& screen = run.ScreenForm;
  EXPECT_EQ(screen.ActualLbl, "30.11.2025");
  EXPECT_EQ(screen.ActualTitleLbl, s(0));
  EXPECT_EQ(screen.BackBtnCaption, s(1));
  EXPECT_EQ(screen.NextBtnCaption, s(2));
  EXPECT_EQ(screen.CloseBtnCaption, s(3));
  EXPECT_EQ(screen.SaveBtnHint, s(30));
  EXPECT_EQ(screen.LoadBtnHint, s(31));
  const TScriptedReportForm& report = run.ReportForm;
  EXPECT_EQ(report.ActualLbl, "30.11.2025");
  EXPECT_EQ(report.ActualTitleLbl, s(0));
  EXPECT_EQ(report.Caption, s(5));
  EXPECT_EQ(report.BackBtnCaption, s(1));
  EXPECT_EQ(report.NextBtnCaption, s(4));
  EXPECT_EQ(report.CloseBtnCaption, s(3));
  EXPECT_EQ(report.ScreenTitle, s(5));
  EXPECT_EQ(report.ScreenDesc, s(6));
  // The report's texts come from these service-string indexes, in this order.
  const int reportTexts[13] = {13, 14, 15, 16, 17, 18, 19, 20, 21, 28, 29, 32, 33};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(report.ReportTexts[i], s(reportTexts[i])) << i;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(report.ColumnTitles[i], s(22 + i)) << i;
  EXPECT_EQ(run.HistoryNames(), (Names{"start", "action 0"}));

  // A run in progress, then a second start.
  run.RunTime.Step();
  run.RunTime.Step();
  std::string code;
  run.RunTime.FirstItem(code);
  ASSERT_EQ(code, "\"P\"");
  ASSERT_EQ(run.RunTime.Transition->Values, Names{"4"});
  // With HasFileDate off, the second Start writes a different ActualLbl on the screen form.
  run.Locale.HasFileDate = false;

  // A second Start resets the values, quantities, item iteration and Finished flag to a fresh run
  // of the scheme.
  run.RunTime.Start();

  EXPECT_EQ(screen.ActualLbl, "05.03.2026");
  EXPECT_EQ(run.HistoryNames(), (Names{"start", "action 0"}));
  EXPECT_EQ(run.RunTime.Current, run.Scheme.Template->Start());
  EXPECT_EQ(run.RunTime.Transition->Values, Names{"3"});
  EXPECT_EQ(run.RunTime.Transition->Quantities(), Names{"0"});
  EXPECT_FALSE(run.RunTime.ItemsActive);
  EXPECT_TRUE(run.RunTime.Items.empty());
  EXPECT_FALSE(run.RunTime.Finished);
}

TEST(RunLoop, EngineWithoutARunDoesNothing) {
  SchemeParts parts;
  Chain(parts, {});
  EngineRun run(parts);
  // Without Start the engine is already Finished, so Run and Step do nothing and the history stays
  // empty.
  EXPECT_TRUE(run.RunTime.Finished);
  run.RunTime.Run();
  run.RunTime.Step();
  EXPECT_TRUE(run.RunTime.History.empty());
  EXPECT_EQ(run.RunTime.LastElement(), nullptr);
  EXPECT_TRUE(run.RunTime.IsFirstScreen());
  // On an empty history, HistoryItems(0) raises the list-bounds error.
  EXPECT_RAISES_WHAT(run.RunTime.HistoryItems(0), "List index out of bounds (0)");
}

}  // namespace
