// Parameters of an SQL text: named, typed values that a query hands to its
// statements. Setting a value through a typed setter also sets the type and
// marks the parameter bound.
#pragma once

#include <memory>
#include <vector>

#include "platform/db/DBTypes.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Persistent.h"
#include "platform/rtl/Variant.h"

class TParam : public TPersistent {
  VX_CLASS(TParam, TPersistent)

  explicit TParam(TParams* Collection) : FCollection(Collection) {}
  TParam(TParams* Collection, TParamType ParamType) : FCollection(Collection), FParamType(ParamType) {}

  TParams* Collection() const noexcept { return FCollection; }
  const AnsiString& Name() const noexcept { return FName; }
  void SetName(const AnsiString& Value) { FName = Value; }
  TFieldType DataType() const noexcept { return FDataType; }
  void SetDataType(TFieldType Value) { FDataType = Value; }
  TParamType ParamType() const noexcept { return FParamType; }
  void SetParamType(TParamType Value) { FParamType = Value; }
  // A value was assigned since the parameter was made or unbound.
  bool Bound() const noexcept { return FBound; }
  void SetBound(bool Value) { FBound = Value; }
  // Null and Unassigned are null.
  bool IsNull() const noexcept;
  // The value becomes null; the type stays.
  void Clear();

  // The stored value (Null when null). SetValue derives the type from the
  // value when the parameter has none yet.
  const Variant& Value() const noexcept { return FData; }
  void SetValue(const Variant& Value);

  // Getters give 0, "" or False for a null parameter.
  AnsiString AsString() const;
  WideString AsWideString() const;
  Integer AsInteger() const;
  Int64 AsLargeInt() const;
  Double AsFloat() const;
  Currency AsCurrency() const;
  bool AsBoolean() const;
  TDateTime AsDateTime() const;
  // Bytes of a BLOB or memo parameter (its text).
  AnsiString AsBlob() const { return AsString(); }
  AnsiString AsMemo() const { return AsString(); }
  AnsiString Text() const { return AsString(); }

  void SetAsString(const AnsiString& Value);
  void SetAsWideString(const WideString& Value);
  void SetAsInteger(Integer Value);
  void SetAsSmallInt(Integer Value);
  void SetAsWord(Integer Value);
  void SetAsLargeInt(Int64 Value);
  void SetAsFloat(Double Value);
  void SetAsCurrency(Currency Value);
  void SetAsBoolean(bool Value);
  void SetAsDate(TDateTime Value);
  void SetAsTime(TDateTime Value);
  void SetAsDateTime(TDateTime Value);
  void SetAsBlob(const AnsiString& Value);
  void SetAsMemo(const AnsiString& Value);

  // Name, type and value of the field.
  void AssignField(const TField* Field);
  // The field's type and Value (Null clears).
  void AssignFieldValue(const TField* Field, const Variant& Value);
  // From another parameter: name, types, value and bound flag; from a field:
  // AssignField.
  void Assign(const TPersistent* Source) override;

private:
  void Store(TFieldType Type, Variant Value);

  TParams* FCollection;
  AnsiString FName;
  TFieldType FDataType = ftUnknown;
  TParamType FParamType = ptUnknown;
  bool FBound = false;
  Variant FData;
};

class TParams : public TPersistent {
  VX_CLASS(TParams, TPersistent)

  // Owner (a component, when it is one) names the errors.
  explicit TParams(TPersistent* Owner = nullptr) : FOwner(Owner) {}
  ~TParams() override;

  TPersistent* Owner() const noexcept { return FOwner; }
  Integer Count() const noexcept { return static_cast<Integer>(FItems.size()); }
  TParam* Items(Integer Index) const;
  TParam* operator[](Integer Index) const { return Items(Index); }
  bool IsEmpty() const noexcept { return FItems.empty(); }

  TParam* AddParameter();
  TParam* CreateParam(TFieldType DataType, const AnsiString& Name, TParamType ParamType);
  void AddParam(std::unique_ptr<TParam> Param);
  void RemoveParam(TParam* Param);
  void Clear();

  // Names without case; the first match.
  TParam* FindParam(const AnsiString& Name) const;
  // "Parameter '<name>' not found" when none.
  TParam* ParamByName(const AnsiString& Name) const;
  // The value of one parameter, or an array of several (";"-separated).
  Variant ParamValues(const AnsiString& Names) const;

  // The same parameters as Source (copies).
  void Assign(const TPersistent* Source) override;
  // Every parameter of Value's takes its value to the parameter of the same
  // name here, when there is one.
  void AssignValues(const TParams& Value);
  bool IsEqual(const TParams& Value) const;

  // The parameter names of an SQL text in order of first appearance (without
  // case, each once), read as the engine's lexer reads them: a colon, blanks
  // allowed after it, then a bare name or one in single, double or back
  // quotes; ":=" is no parameter, and quoted texts, bracketed names and
  // comments ("--" and "//" to the line end, "/* */") are skipped. With
  // DoCreate an input parameter of unknown type is appended for each name
  // the list does not hold yet.
  std::vector<AnsiString> ParseSQL(const WideString& SQL, bool DoCreate);

private:
  TPersistent* FOwner;
  std::vector<std::unique_ptr<TParam>> FItems;
};
