// How the operator tree gets the dataset of a sub-query written in FROM: a
// query component, which sits above the operator tree and the statements,
// registers the maker of its datasets (on its first construction, as every
// SQL text runs through one). Without one, a sub-query in FROM cannot run.
#pragma once

#include <memory>

#include "platform/rtl/Types.h"

class TParams;
class TZDRDataSet;

// Native error of a sub-query in FROM while no query component is there.
constexpr Integer ZDRErrorNoQueryComponent = 30406;

class TZDRQueryDataSets {
public:
  TZDRQueryDataSets() = default;
  virtual ~TZDRQueryDataSets() = default;
  TZDRQueryDataSets(const TZDRQueryDataSets&) = delete;
  TZDRQueryDataSets& operator=(const TZDRQueryDataSets&) = delete;

  // A new, closed query dataset whose SQL text is SQL.
  virtual std::unique_ptr<TZDRDataSet> NewSubQuery(const WideString& SQL) = 0;
  // The query asks for a live result, and takes the values of Params when
  // they are given.
  virtual void RequestLiveResult(TZDRDataSet& Query, const TParams* Params) = 0;
};

// The maker in use, or nullptr; not owned.
TZDRQueryDataSets* QueryDataSets() noexcept;
// Returns the previous one.
TZDRQueryDataSets* SetQueryDataSets(TZDRQueryDataSets* Maker) noexcept;
