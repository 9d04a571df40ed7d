// A cursor over one record buffer with a field of each common type, and
// helpers that parse a condition or a value against it and evaluate it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/schema/MetaDefs.h"
#include "engine/sql/Expression.h"
#include "engine/sql/Lexer.h"
#include "engine/values/SQLParams.h"
#include "engine/values/ZDRVariant.h"
#include "platform/rtl/Strings.h"
#include "tests/engine/sessions/SessionDoubles.h"
#include "tests/engine/values/SqlTestSupport.h"

inline WideString W(const char* s) { return AnsiToWide(s); }
inline std::string N(const WideString& s) { return WideToAnsi(s); }

// The fields of the test record, by table field number.
enum TTestField : Integer { fI, fL, fN, fW, fF, fB, fD, fDT, fWD, fBY, fC, fI2, fCA, fT, fCount };

class ExprTest : public PinnedFormatSettings {
protected:
  void SetUp() override {
    PinnedFormatSettings::SetUp();
    Cursor.FieldDefs = std::make_unique<TZDRFieldDefs>();
    Add(u"I", aftInteger);
    Add(u"L", aftLargeInt);
    Add(u"N", aftVarchar, 10);
    Add(u"W", aftWideVarchar, 20);
    Add(u"F", aftDouble);
    Add(u"B", aftBoolean);
    Add(u"D", aftDate);
    Add(u"DT", aftDateTime);
    Add(u"WD", aftWord);
    Add(u"BYT", aftByte);
    Add(u"C", aftChar, 5);
    Add(u"I2", aftInteger);
    Add(u"CA", aftCardinal);
    Add(u"T", aftTime);
    Cursor.FieldDefs->Prepare();
    Cursor.ComputeRecordSizes();
    Cursor.CurrentRecordBuffer = Cursor.AllocRecordBuffer();
    Cursor.InitRecordBuffer(Cursor.CurrentRecordBuffer, false);
  }
  void TearDown() override {
    Cursor.FreeRecordBuffer(Cursor.CurrentRecordBuffer);
    PinnedFormatSettings::TearDown();
  }

  void Add(const char16_t* name, Byte type, Integer size = 0) {
    TZDRFieldDef* f = Cursor.FieldDefs->Add();
    f->Name = name;
    f->SetType(type, size);
  }

  // Field values of the current record; a null argument clears the field.
  void Set(Integer field, const TZDRVariant& v, void* buffer = nullptr) { Cursor.SetFieldValue(v, field, true, buffer); }
  void SetNull(Integer field) { Set(field, TZDRVariant(Cursor.FieldDefs->GetFieldDef(field)->DataType)); }
  void SetInt(Integer field, Int64 v) {
    TZDRVariant x;
    x.SetAsInt64(v);
    Set(field, x);
  }
  void SetText(Integer field, const char* s) {
    TZDRVariant x;
    x.SetAsString(s);
    Set(field, x);
  }
  void SetWide(Integer field, const WideString& s) {
    TZDRVariant x;
    x.SetAsWideString(s);
    Set(field, x);
  }
  void SetFloat(Integer field, Double v) {
    TZDRVariant x;
    x.SetAsDouble(v);
    Set(field, x);
  }
  void SetBool(Integer field, bool v) {
    TZDRVariant x;
    x.SetAsBoolean(v);
    Set(field, x);
  }
  void SetDateTime(Integer field, TDateTime v) {
    TZDRVariant x;
    x.SetAsDateTime(v);
    Set(field, x);
  }

  // A condition parsed as a filter on the cursor: true, false or null.
  std::optional<bool> Condition(const char* text, bool caseInsensitive = false, bool partial = false) {
    TZDRExpression e(nullptr, nullptr);
    e.ParseFilterText(&Cursor, W(text), caseInsensitive, partial);
    const TZDRVariant* v = e.GetResult(true);
    if (v->IsNull()) return std::nullopt;
    return v->GetAsBoolean();
  }

  // A value expression parsed with the cursor's fields; the whole text must
  // be read.
  std::unique_ptr<TZDRExpression> Parse(const char* text, TZDRSQLParams* params = nullptr) {
    auto e = std::make_unique<TZDRExpression>(nullptr, params);
    e->Cursor = &Cursor;
    Lexer = std::make_unique<TZDRLexer>(W(text), params);
    if (!Lexer->NextCommand()) {
      ADD_FAILURE() << "no tokens in " << text;
    }
    e->ParseValue(*Lexer);
    EXPECT_EQ(e->Token.TokenType, tktNone) << "left over in " << text << ": " << N(e->Token.Text);
    e->Lexer = nullptr;
    return e;
  }

  // The value of a value expression, copied.
  std::unique_ptr<TZDRVariant> Eval(const char* text, TZDRSQLParams* params = nullptr) {
    auto e = Parse(text, params);
    if (e->IsEmpty()) {
      ADD_FAILURE() << "no value parsed from " << text;
      return std::make_unique<TZDRVariant>();
    }
    auto v = std::make_unique<TZDRVariant>();
    v->Assign(*e->GetResult(true), true);
    return v;
  }

  // "null" or the value as text with its data type: "8:12".
  std::string Show(const char* text) {
    const auto v = Eval(text);
    if (v->IsNull()) return "null:" + std::to_string(v->DataType());
    return std::to_string(v->DataType()) + ":" + N(v->GetAsWideString());
  }

  TZDRMemoryManagerReference Reference;
  TStubCursor Cursor;
  std::unique_ptr<TZDRLexer> Lexer;
};
