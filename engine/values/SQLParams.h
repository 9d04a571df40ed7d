// A statement's parameters: values with names that are found without regard
// to case, and a hash over all current values that tells a prepared statement
// whether its parameters changed.
#pragma once

#include <memory>
#include <vector>

#include "engine/values/ZDRVariant.h"

class TZDRSQLParam : public TZDRVariant {
public:
  TZDRSQLParam() = default;
  ~TZDRSQLParam() override;

  const WideString& Name() const noexcept { return FName; }
  // NameHash of the upper-cased name.
  Cardinal NameHash() const noexcept { return FNameHash; }
  // The old name is wiped while encryption is in use.
  void SetName(const WideString& name);

  // The stream form: the name (Int32 byte length and UTF-16 text; 11191 on
  // reading, 11193 on writing), then the value's form.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;
  // The value only, as TZDRVariant::Assign.
  void Assign(const TZDRVariant& source, bool copyData) override;
  // With CopyName also the name of a source that is a parameter.
  void Assign(const TZDRVariant& source, bool copyData, bool copyName);

private:
  WideString FName;
  Cardinal FNameHash = 0;
};

class TZDRSQLParams {
public:
  TZDRSQLParams() = default;
  ~TZDRSQLParams() = default;
  TZDRSQLParams(const TZDRSQLParams&) = delete;
  TZDRSQLParams& operator=(const TZDRSQLParams&) = delete;

  Integer GetCount() const noexcept { return static_cast<Integer>(FItems.size()); }
  // Index in 0..GetCount()-1.
  TZDRSQLParam* GetItem(Integer index) const { return FItems.at(static_cast<size_t>(index)).get(); }
  // A new untyped null parameter without a name at the end of the list.
  TZDRSQLParam* Add();
  void Clear() noexcept { FItems.clear(); }

  // The first parameter whose name equals Name in any case; nullptr or -1
  // when there is none.
  TZDRSQLParam* FindParam(const WideString& name) const;
  Integer IndexOf(const WideString& name) const;
  Integer IndexOfHash(Cardinal hash) const;

  // A hash over the values of all parameters in list order; 0xF37ADE3B for
  // an empty list.
  Cardinal GetValuesHash() const;

private:
  std::vector<std::unique_ptr<TZDRSQLParam>> FItems;
};
