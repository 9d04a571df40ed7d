/*
 * Holds a parsed stored function, counts its users and runs its body. A caller takes a use, fills
 * its own list from CopyParams, calls Execute and gives the use back. The use count and the
 * dropped flag are read and changed under UseLock, so either Release or the last EndUse deletes
 * the function, not both.
 */
#include "engine/sql/StoredFunction.h"

#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/ReadWriteThreadSync.h"
#include "engine/foundations/ZDRException.h"
#include "engine/values/SQLParams.h"

TZDRStoredFunction::TZDRStoredFunction(const WideString& Name, std::unique_ptr<TZDRStoredFunctionCommands> Commands,
                                       Integer ResultSize, Byte ResultType, Integer ParamCount,
                                       std::unique_ptr<TZDRSQLParams> Params, std::vector<Integer> ParamSizes)
    : Name(Name),
      ResultType(ResultType),
      ResultSize(ResultSize),
      Params(std::move(Params)),
      Commands(std::move(Commands)),
      ParamCount(ParamCount),
      FParamSizes(std::move(ParamSizes)),
      UseLock(std::make_unique<TZDRReadWriteThreadSyncBySingleCriticalSection>()) {
  if (ResultType == 0) return;
  // Here this-> matters: the plain name is the constructor's argument, which the initializer list
  // has already moved from.
  if (!this->Params) this->Params = std::make_unique<TZDRSQLParams>();
  TZDRSQLParam* result = this->Params->Add();
  result->SetName(u"RESULT");
  result->Clear(ResultType);
  // Keeps one size per parameter, with RESULT last. Two parameters with sizes {20} and a result of
  // size 30 give {20, 0, 0} after the resize, then {20, 0, 30}.
  FParamSizes.resize(static_cast<size_t>(this->Params->GetCount()), 0);
  FParamSizes.back() = ResultSize > 0 ? ResultSize : 0;
}

TZDRStoredFunction::~TZDRStoredFunction() {
  WipeWideString(Name, false);
  if (Commands) {
    for (auto& command : *Commands) {
      try {
        command.reset();
      } catch (...) {
        // One statement that fails to go must not keep the others.
      }
    }
  }
}

Integer TZDRStoredFunction::IndexOfParam(const WideString& Name) const {
  return Params ? Params->IndexOf(Name) : -1;
}

Integer TZDRStoredFunction::GetParamListCount() const { return Params ? Params->GetCount() : 0; }

Integer TZDRStoredFunction::ParamSize(Integer Index) const {
  // Without a declared result the sizes are not padded, so they can be fewer than the parameters.
  if (Index < 0 || static_cast<size_t>(Index) >= FParamSizes.size()) return 0;
  return FParamSizes[static_cast<size_t>(Index)];
}

std::unique_ptr<TZDRSQLParams> TZDRStoredFunction::CopyParams() const {
  if (!Params) return nullptr;
  auto copy = std::make_unique<TZDRSQLParams>();
  // The order is kept, so positions from IndexOfParam and ParamSize hold for the copy as well.
  for (Integer i = 0; i < Params->GetCount(); ++i) copy->Add()->Assign(*Params->GetItem(i), true, true);
  return copy;
}

// Must be called while the function is still listed by its manager; after Release it may already
// be freed.
void TZDRStoredFunction::BeginUse() {
  TZDRSyncAccess guard(*UseLock, true);
  ++UseCount;
}

void TZDRStoredFunction::EndUse() {
  // Decided under the lock but acted on after the block ends, because deleting the function
  // destroys UseLock, which the guard still has to release.
  bool free;
  {
    TZDRSyncAccess guard(*UseLock, true);
    --UseCount;
    free = Dropped && UseCount <= 0;
  }
  // The manager no longer lists a dropped function, so no one can take a
  // new use of it: the last user frees it.
  if (free) delete this;
}

Integer TZDRStoredFunction::GetUseCount() const {
  TZDRSyncAccess guard(*UseLock, true);
  return UseCount;
}

void TZDRStoredFunction::Release(TZDRStoredFunction*& Function) noexcept {
  if (Function == nullptr) return;
  bool free;
  {
    TZDRSyncAccess guard(*Function->UseLock, true);
    // With one user the count is 1, so the function is only marked here and that user's EndUse
    // brings the count to 0 and frees it.
    free = Function->UseCount <= 0;
    if (!free) Function->Dropped = true;
  }
  if (free) {
    try {
      delete Function;
    } catch (...) {
      // Giving a function up never fails for its caller.
    }
  }
  Function = nullptr;
}

// Takes no use itself, so the caller must hold one for the whole run.
void TZDRStoredFunction::Execute(TZDRLocalSession* Session, TZDRSQLParams* RunParams, TZDRVariant* Result) {
  if (ResultType != 0) {
    if (Result == nullptr) throw EZDRException(12118, SNilPointer);
    Result->Clear(ResultType);
  }
  const Integer given = RunParams ? RunParams->GetCount() : 0;
  // RESULT is counted too: a function with two parameters, no variables and a result expects three
  // entries.
  const Integer own = GetParamListCount();
  if (given != own)
    throw EZDRException::CreateFmt(12114,
                                   "Error executing function '%s' - invalid number of parameters passed: %d. The "
                                   "number of function parameters: %d",
                                   Name, given, own);
  if (Commands)
    for (const auto& command : *Commands) command->RunCopy(Session, RunParams);
  if (ResultType == 0) return;
  TZDRSQLParam* result = RunParams ? RunParams->FindParam(u"RESULT") : nullptr;
  if (result == nullptr)
    throw EZDRException::CreateFmt(12117, "Error executing function '%s' - no RESULT variable in parameters list",
                                   Name);
  Result->Assign(*result, true);
  // The body may have left RESULT holding another type than the declared one.
  if (Result->DataType() != ResultType) Result->CastTo(ResultType);
}
