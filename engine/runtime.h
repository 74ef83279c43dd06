#pragma once

// The run (TSpecRunTime): the run loop with its history, Back and undo, decision points and
// actions, the screen step, and the engine's module data. Its companions each have a header of
// their own: the link records that flatten the flow graph (engine/linkmap.h), the run's value
// store (engine/transition.h), the provider of the scheme's variables and the wizard's
// functions (engine/provider.h, engine/functions.h) and the saved state (engine/savedstate.h).
//
// Where the run lives: runtime.cpp holds the loop, the history, the functions the engine
// carries out for its provider and the Save and Load button handlers; screen.cpp builds and
// reads a screen; savedstate.cpp writes and reads the saved state.
//
// The engine links no window system: it drives the screen form and the report form through
// engine/forms.h, shows its messages through platform/messages.h and takes the date and the
// decimal separator from engine/locale.h.
//
// One TSpecRunTime lives for the program's lifetime. The start-up hands it the two forms and
// calls Start and Run; Run returns when the run is finished (Close on a screen or on the
// report, or a run that ends because no option applies or no link leaves an element).

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/forms.h"
#include "engine/linkmap.h"
#include "engine/provider.h"
#include "engine/transition.h"
#include "expr/eval.h"
#include "expr/evalcompiled.h"
#include "model/core.h"

class TSpecDataStream;

// ---------------------------------------------------------------------------------------------
// Module-level data of the engine.

// The stamp of the loaded scheme, 0 until the start-up stores the value read after the flow
// graph. Every saved state begins with it.
extern std::int32_t SchemeStamp;

// The engine's copy of the 34 service strings in the current language, filled by every
// TSpecRunTime::Start. Every caption the engine sets and every message of the engine and of
// the answer validation takes its text from here. Until the first start it holds
// kInitialUIText.
extern std::array<std::string, kServiceStringCount> UIText;
extern const std::array<std::string, kServiceStringCount> kInitialUIText;

// Indexes of UIText.
enum TUITextIndex : int {
  uiActualizationDate = 0,  // "Actualization date:"
  uiBack = 1,               // "<< Back"
  uiNext = 2,               // "Next >>"
  uiClose = 3,              // "Close"
  uiExport = 4,             // "Export"
  uiPreview = 5,            // "Preview"
  uiPreviewDescription = 6,
  uiInvalidNumber = 7,       // "Invalid number (%s)."
  uiInvalidInteger = 8,      // "Invalid integer number(%s)."
  uiFloatGreater = 9,        // "Value of '%s' should not be greater than %f."
  uiFloatLess = 10,          // "Value of '%s' should not be less than %f."
  uiIntegerGreater = 11,     // "Value of '%s' should not be greater than %d."
  uiIntegerLess = 12,        // "Value of '%s' should not be less than %d."
  uiReportTextsFirst = 13,   // 13 .. 21 are ReportTexts 0 .. 8
  uiColumnTitlesFirst = 22,  // 22 .. 26 are the titles of the preview's columns 0 .. 4
  uiCalculationError = 27,   // "Error during calculation"
  uiExporting = 28,          // ReportTexts 9
  uiTotalVolumeLitres = 29,  // ReportTexts 10
  uiSaveHint = 30,           // "Save current state of specification"
  uiLoadHint = 31,           // "Load stored state of specification"
  uiHorizontals = 32,        // ReportTexts 11
  uiVerticals = 33,          // ReportTexts 12
};

// The date shown as the actualisation date: the last-modification date of the program's own
// file, or today when the file cannot be found, in the user locale's short date format
// (engine/locale.h).
std::string GetActualizationDate();

// How a screen shows a value text of a type: "1" or "0" for a Boolean (the check box's state),
// the number text of a float or an integer field, the plain text of a string field. Raises
// what the conversions raise for a value that cannot be shown so.
std::string ShownValueText(const std::string& Text, TValueType Type);

// ---------------------------------------------------------------------------------------------
// The engine.

class TSpecRunTime {
 public:
  // A fresh store on the template, the provider, the standard evaluator on it; Finished, no
  // forms, empty history.
  TSpecRunTime(TSpecTemplate* Template, TSpecLinkMap* LinkMap);
  ~TSpecRunTime();
  TSpecRunTime(const TSpecRunTime&) = delete;
  TSpecRunTime& operator=(const TSpecRunTime&) = delete;

  // --- Run loop ---------------------------------------------------------------------------
  // Copies the service strings into UIText, puts them on both forms (a form that is not set
  // is skipped), resets the run with a fresh store, pushes the start and advances once.
  void Start();
  // Steps while the run is not finished.
  void Run();
  // Processes the last history element by its kind, then advances. Nothing when finished.
  // A scheme can go round through actions and decision points without ever reaching a screen
  // or the finish again: the step after kMaxStepsWithoutShowing such steps in a row finishes
  // the run and raises Exception(kEndlessRunMessage), which the start-up reports.
  void Step();
  static constexpr int kMaxStepsWithoutShowing = 100000;
  static constexpr const char* kEndlessRunMessage = "The run goes round without showing a screen.";
  // Back (GoingBack set): removes entries down to the previous screen, undoing their added
  // quantities. Forward: pushes the target of the link leaving Current, or finishes the run
  // when none leaves it. Nothing when finished.
  void Advance();

  // The four steps. ShowScreen builds the screen on ScreenForm, shows it modally and records
  // the outcome (Finished, Current; GoingBack through the button handlers).
  void ShowScreen(TSpecScreen* Screen);
  void EvaluateDecision(TSpecDecisionPoint* DecisionPoint);
  void PerformAction(TSpecAction* Action);
  void ShowReport();

  // No screen precedes the last history entry.
  bool IsFirstScreen() const;

  // --- History ----------------------------------------------------------------------------
  int HistoryCount() const { return static_cast<int>(History.size()); }
  // EListError outside the history.
  TSpecObject* HistoryItems(int Index) const;
  // nullptr for an empty history.
  TSpecObject* LastElement() const { return History.empty() ? nullptr : History.back(); }
  // Appends the element with empty undo entries.
  void PushElement(TSpecObject* Element);
  // Removes entry Index, restoring the quantity its undo entry holds. EListError outside.
  void RemoveElement(int Index);
  void ClearHistory();

  // --- Calculation messages ---------------------------------------------------------------
  // Shows FormatText(UIText[27], {Message}) in the modal message window.
  static void ShowCalculationError(const std::string& Message);
  // Evaluates Expression (EvaluateExpression) and converts the result to a Boolean; an error
  // of either is shown by ShowCalculationError and counts as false. An empty expression is the
  // empty string constant: false, without a message.
  bool EvaluateCondition(const std::string& Expression);

  // --- Compiled expressions ---------------------------------------------------------------
  // The value text of Expression, or the error it raises, exactly as SetText and Evaluate on a
  // standard expression with the provider of Evaluator give them: a text is
  // compiled on its first evaluation and its program serves every later one, which asks the
  // provider for the current values again. A text that fails to compile raises the same error
  // (message and position) at every evaluation.
  std::string EvaluateExpression(const std::string& Expression);

  // --- The functions of the engine behind the provider ------------------------------------
  // "stat": 0 package volume (m3), 1 the same in litres, 2 rack units, 3 weight in grams, over
  // the products of quantity above 0; the empty text for another kind. Integer sums wrap.
  void Stat(std::int32_t Kind, std::string& Result);
  // "iteminfo": attribute N (0..16) of the first product of that code; empty otherwise.
  void ItemInfo(const std::string& Code, std::int32_t N, std::string& Result);
  // "firstitem": snapshots the codes of the products of quantity above 0 into Items and
  // answers the first as NextItem does.
  void FirstItem(std::string& Result);
  // "nextitem": the next code of Items as a string constant, or "" at the end (and before any
  // "firstitem").
  void NextItem(std::string& Result);

  // --- Answers and the screen form's buttons ----------------------------------------------
  // Reads, checks and stores every answer of the screen being shown (LastElement): either all
  // are stored or, when one is refused (raises), none.
  void CollectAnswers();
  // Handlers of the screen form's NextBtn, BackBtn and CloseBtn.
  void NextBtnClick();
  void BackBtnClick();
  void CloseBtnClick();
  // Handlers of the report form's Back and Close buttons.
  void ReportBackBtnClick();
  void ReportCloseBtnClick();

  // --- Saved state (engine/savedstate.h) --------------------------------------------------
  // Appends the state of the run: the stamp, the values, the quantities, the history as
  // element references, the undo lists and Current.
  void SaveState(TSpecDataStream& Stream);
  // False (nothing changed) when the stream's stamp differs from SchemeStamp or the state does
  // not fit the scheme (counts, indexes, a history ending with a screen, values and
  // quantities in the forms the run writes them); otherwise replaces the state of the run and
  // answers true. A value its variable's type cannot show is loaded as saved.
  bool LoadState(TSpecDataStream& Stream);
  void WriteElementRef(const TSpecObject* Element, TSpecDataStream& Stream);
  TSpecObject* ReadElementRef(TSpecDataStream& Stream);
  // Handlers of the screen form's SaveBtn and LoadBtn; a cancelled dialog does nothing. A save
  // that fails keeps the file saved before and raises ESaveError ("Unable to save" with the
  // file's path and the reason), which the form shows in its error box with the path whole. A
  // load reads the file's stamp first; a file that cannot be opened or read, one of another
  // scheme and one that does not fit leave the run as it was and raise LoadRefused
  // (engine/savedstate.h) in the same way; a file cut short raises "Read beyond the end.".
  void SaveBtnClick();
  void LoadBtnClick();

  // --- Fields -----------------------------------------------------------------------------
  // The run's value store; replaced by a fresh one at every start.
  std::unique_ptr<TSpecTransition> Transition;
  std::unique_ptr<TSpecEvalProvider> EvalProvider;
  // Every condition and action expression of the run is evaluated on it (EvaluateExpression):
  // the compiled texts, whose provider, EvalProvider, gives the run's variables and functions.
  // A standard expression made only to carry the provider would be a second way to evaluate.
  TEvalCompiledTexts Evaluator;
  // Not owned; set by the start-up before the first start.
  IExecScreenForm* ScreenForm = nullptr;
  IExecReportForm* ReportForm = nullptr;
  // Not owned.
  TSpecTemplate* Template;
  TSpecLinkMap* LinkMap;
  bool Finished = true;
  // The elements visited, oldest first (never an option); not owned.
  std::vector<TSpecObject*> History;
  // Set by a Back button; consumed by the next advance.
  bool GoingBack = false;
  // The element the next forward step leaves from; nullptr when there is none.
  TSpecObject* Current = nullptr;
  // One entry per history entry: the product code and the quantity before the action for an
  // add-product action's entry, otherwise empty.
  std::vector<std::string> UndoCodes;
  std::vector<std::string> UndoQuantities;
  // The item cursor of "firstitem" and "nextitem".
  bool ItemsActive = false;
  std::vector<std::string> Items;
  std::int32_t ItemIndex = 0;

  // The flags the engine keeps for its two forms: the screen was left with Next or Back
  // (answers collected), a saved state was loaded during the showing, the report was left
  // with Back.
  bool Answered = false;
  bool StateLoaded = false;
  bool BackPressed = false;
  // Steps since the last one that showed a screen or the report (or since the start).
  int StepsWithoutShowing = 0;

 protected:
  // The builders of ShowScreen, one per family of question kinds; each works on its panel.
  void BuildCheckBoxQuestion(TSpecQuestion* Question, IFormPanel* Panel);
  void BuildFloatQuestion(TSpecQuestion* Question, IFormPanel* Panel);
  void BuildIntegerQuestion(TSpecQuestion* Question, IFormPanel* Panel);
  void BuildStringQuestion(TSpecQuestion* Question, IFormPanel* Panel);
  void BuildRadioQuestion(TSpecQuestion* Question, IFormPanel* Panel);
  void BuildComboQuestion(TSpecQuestion* Question, IFormPanel* Panel);
  void BuildReadOnlyQuestion(TSpecQuestion* Question, IFormPanel* Panel);

  // Reads and checks the answer of one question from its panel; raises the formatted service
  // string for a refused answer.
  std::string ReadAnswer(TSpecQuestion* Question, IFormPanel* Panel);

  // From Index on, the first control of that kind on the panel; Index is left on it (or past
  // the last control, answering nullptr).
  static IFormControl* FindNextCheckBox(int& Index, IFormPanel* Panel);
  static IFormControl* FindNextEdit(int& Index, IFormPanel* Panel);
  static IFormControl* FindNextComboBox(int& Index, IFormPanel* Panel);
  static IFormControl* FindNextRadioButton(int& Index, IFormPanel* Panel);
};
