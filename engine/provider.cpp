// The provider of the run's variables and the wizard's twenty functions.
#include "engine/provider.h"

#include "engine/runtime.h"
#include "expr/typecvt.h"

bool TSpecEvalProvider::IsFunction(const std::string& Name) {
  return IsTableFunction(Name, kWizardFunctionCount);
}

bool TSpecEvalProvider::IsVariable(const std::string& Name) {
  return RunTime->Template->IndexOfVariable(Name) >= 0;
}

void TSpecEvalProvider::CallFunction(const std::string& Name,
                                     const std::vector<std::string>& Params, std::string& Result) {
  // Passes itself as the hooks, so the table's engine-carried functions come back to the private
  // overrides below.
  CallTableFunction(*this, kWizardFunctionCount, Name, Params, Result);
}

void TSpecEvalProvider::GetVariable(const std::string& Name, std::string& Result) {
  // Cleared here because ReadVariable leaves Result untouched for an unknown name; the caller then
  // gets an empty text and no sign of the miss.
  Result.clear();
  ReadVariable(Name, Result);
}

bool TSpecEvalProvider::ReadVariable(const std::string& Name, std::string& Result) {
  const TSpecTemplate* templ = RunTime->Template;
  const int index = templ->IndexOfVariable(Name);
  // A miss returns before the clear, so Result keeps whatever the caller held.
  if (index < 0) return false;
  Result.clear();
  // The store keeps texts as they were given; a value takes its declared type only here.
  TypeCast(RunTime->Transition->ValueAt(index), templ->Variables(index)->Type, Result);
  return true;
}

// Hooks for the table's engine-carried functions; each forwards to the run time or its transition
// store and keeps no state of its own.
long double TSpecEvalProvider::ProductQuantity(const std::string& Code) {
  return RunTime->Transition->GetQuantity(Code);
}

void TSpecEvalProvider::ItemInfo(const std::string& Code, std::int32_t N, std::string& Result) {
  RunTime->ItemInfo(Code, N, Result);
}

std::int32_t TSpecEvalProvider::ItemCount() {
  return RunTime->Transition->ItemCount();
}

void TSpecEvalProvider::Stat(std::int32_t Kind, std::string& Result) {
  RunTime->Stat(Kind, Result);
}

void TSpecEvalProvider::FirstItem(std::string& Result) {
  RunTime->FirstItem(Result);
}

void TSpecEvalProvider::NextItem(std::string& Result) {
  RunTime->NextItem(Result);
}
