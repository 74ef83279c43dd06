// Building the screen form at start-up: the form alone, as the program builds it, against the
// form with both file dialogs built at once, as it was built before they were made on first
// use. Runs on the offscreen platform.
//
// Beside it, a screen of 1,000 and of 2,000 questions built on the form as the engine builds a
// screen (a panel per question with its title and an answer control, each panel fitted once it
// is filled, then the form fitted), shown and hidden again. Target: linear in the questions,
// 2,000 within 2.4x of 1,000.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <string>

#include "app/runscreen.h"

namespace {

QApplication& Application() {
  static int argc = 1;
  static char name[] = "app_bench";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication application(argc, argv);
  return application;
}

void BM_ScreenFormAlone(benchmark::State& state) {
  Application();
  for (auto _ : state) {
    TExecScreenForm form;
    benchmark::DoNotOptimize(form.QuestionsField);
  }
}
BENCHMARK(BM_ScreenFormAlone)->Unit(benchmark::kMillisecond);

void BM_ScreenFormWithBothFileDialogs(benchmark::State& state) {
  Application();
  for (auto _ : state) {
    TExecScreenForm form;
    benchmark::DoNotOptimize(form.OpenDialog());
    benchmark::DoNotOptimize(form.SaveDialog());
  }
}
BENCHMARK(BM_ScreenFormWithBothFileDialogs)->Unit(benchmark::kMillisecond);

// One question of four kinds in turn, as the engine lays them out: an edit; three answers,
// each a radio button beside its label; a drop-down list; a description above an edit.
void AddQuestion(TExecScreenForm& form, int i) {
  TFormPanel* panel = form.AddQuestionPanel();
  const int title = form.AddQuestionLabel(panel, "Question " + std::to_string(i), 10, 10, nullptr);
  int y = title + 30;
  switch (i % 4) {
    case 0:
      form.AddEdit(panel, 10, y, 100, "42");
      break;
    case 1:
      y = title + 23;
      for (int answer = 0; answer < 3; ++answer) {
        IFormControl* radio = form.AddRadioButton(panel, answer, 10, y, answer == 0);
        y += form.AddQuestionLabel(panel, "Answer " + std::to_string(answer), 30, y, radio) + 3;
      }
      break;
    case 2:
      form.AddComboBox(panel, 10, y, 200)->AddItem("Answer", 0);
      break;
    default:
      y += form.AddDescription(panel, "The help of the question, with a <help>link</>.", 10, y);
      form.AddEdit(panel, 10, y + 10, 200, "text");
      break;
  }
  form.FitPanelHeight(panel);
}

void BM_ScreenOfManyQuestions(benchmark::State& state) {
  Application();
  const auto questions = static_cast<int>(state.range(0));
  TExecScreenForm form;
  for (auto _ : state) {
    form.ClearQuestionPanels();
    form.FitPanelHeight(form.TitlePanel());
    for (int i = 0; i < questions; ++i) AddQuestion(form, i);
    form.FitFormHeight();
    form.show();
    QCoreApplication::processEvents();
    form.hide();
  }
  if (form.QuestionPanelCount() != questions) state.SkipWithError("the screen lost questions");
  state.counters["questions"] = questions;
}
BENCHMARK(BM_ScreenOfManyQuestions)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
