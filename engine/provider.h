#pragma once

// The engine's evaluation provider (TSpecEvalProvider): what an expression of a run reads,
// the scheme's variables from the run's value store and the wizard's function table
// (engine/functions.h).

#include <cstdint>
#include <string>
#include <vector>

#include "engine/functions.h"
#include "expr/eval.h"

class TSpecRunTime;

// The scheme's variables, read in their declared types from the run's value store, and the
// twenty functions of the wizard (engine/functions.h), of which "stat", "iteminfo",
// "firstitem" and "nextitem" are carried out by the engine.
class TSpecEvalProvider : public TEvalProvider, private TEvalFunctionHooks {
 public:
  explicit TSpecEvalProvider(TSpecRunTime* RunTime) : RunTime(RunTime) {}

  bool IsFunction(const std::string& Name) override;
  bool IsVariable(const std::string& Name) override;
  void CallFunction(const std::string& Name, const std::vector<std::string>& Params,
                    std::string& Result) override;
  void GetVariable(const std::string& Name, std::string& Result) override;
  // IsVariable and GetVariable with one look-up of the name.
  bool ReadVariable(const std::string& Name, std::string& Result) override;

  TSpecRunTime* RunTime;

 private:
  long double ProductQuantity(const std::string& Code) override;
  void ItemInfo(const std::string& Code, std::int32_t N, std::string& Result) override;
  std::int32_t ItemCount() override;
  void Stat(std::int32_t Kind, std::string& Result) override;
  void FirstItem(std::string& Result) override;
  void NextItem(std::string& Result) override;
};
