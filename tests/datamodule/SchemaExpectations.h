// The check that a table the engine holds is the table the schema
// declares: every column with its type and size, the memo and BLOB options,
// the counter, and every index with its column and case rule.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "datamodule/DatabaseSchema.h"
#include "engine/components/ZDRDefinitions.h"
#include "engine/components/ZDRTable.h"
#include "engine/foundations/DataTypes.h"
#include "engine/schema/MetaDefs.h"
#include "platform/rtl/Strings.h"

// The engine's field type of a declared type word.
inline Byte DeclaredFieldType(const std::string& Word) {
  // Keyed by the bare type word; the caller cuts off a size such as " (50)" or an option such as "
  // MAXVALUE" first.
  static const std::map<std::string, Byte> types = {{"SIGNEDINT32", aftInteger},
                                                    {"UNSIGNEDINT32", aftCardinal},
                                                    {"FLOAT", aftDouble},
                                                    {"LOGICAL", aftBoolean},
                                                    {"DATETIME", aftDateTime},
                                                    {"DATE", aftDate},
                                                    {"WIDESTRING", aftWideVarchar},
                                                    {"STRING", aftVarchar},
                                                    {"CHAR", aftChar},
                                                    {"WIDECHAR", aftWideChar},
                                                    {"WIDEMEMO", aftWideMemo},
                                                    {"BLOB", aftBLOB},
                                                    {"AUTOINC", aftAutoInc}};
  const auto found = types.find(Word);
  // A function that returns a value cannot use the ASSERT macros, so an unknown word is recorded
  // as a failure and the lookup goes on with aftUnknown.
  if (found == types.end()) {
    ADD_FAILURE() << "no type word " << Word;
  }
  return found == types.end() ? static_cast<Byte>(aftUnknown) : found->second;
}

// Compares the table the engine holds with its declaration.
inline void ExpectTableAsDeclared(TZDRTable& Table, const TSchemaTable& Declared) {
  SCOPED_TRACE(Declared.Name);
  const TZDRAdvFieldDefs& fields = Table.AdvFieldDefs();
  // Fatal on purpose: the loop below indexes the declared columns by the engine's field number and
  // would run past their end if the engine held more fields.
  ASSERT_EQ(fields.GetCount(), static_cast<Integer>(Declared.Columns.size()));
  // Fields are matched by position, so a table with the right columns in another order fails on
  // the names.
  for (Integer i = 0; i < fields.GetCount(); ++i) {
    const TSchemaColumn& column = Declared.Columns[static_cast<size_t>(i)];
    const TZDRAdvFieldDef& field = *fields.GetItem(i);
    SCOPED_TRACE(column.Name);
    EXPECT_EQ(WideToAnsi(field.Name), column.Name);
    const std::string type = column.Type;
    // "WIDESTRING (50)" gives open = 10 and the word "WIDESTRING". "AUTOINC MAXVALUE" has no " (",
    // so the first space ends the word at 7. With neither, both finds return npos and substr keeps
    // the whole text.
    const size_t open = type.find(" (");
    const std::string word = type.substr(0, std::min(open, type.find(' ')));
    EXPECT_EQ(field.FieldType, DeclaredFieldType(word));
    if (open != std::string::npos) {
      // For "WIDESTRING (50)" the rest is "50)", and stoi stops at the bracket. A type declared
      // without a size has its field size left unchecked.
      EXPECT_EQ(field.Size, std::stoi(type.substr(open + 2)));
    }
    // These options are not part of the declaration; one fixed set is expected of all memo and
    // BLOB columns.
    if (word == "WIDEMEMO" || word == "BLOB") {
      EXPECT_EQ(field.BLOBBlockSize, 102400);
      EXPECT_EQ(field.BLOBCompressionAlgorithm, 0);
      EXPECT_EQ(field.BLOBCompressionMode, 0);
    }
    if (word == "AUTOINC") {
      EXPECT_EQ(field.AutoIncInitialValue, 0);
      EXPECT_EQ(field.AutoIncIncrement, 1);
      EXPECT_FALSE(field.AutoIncCycled);
      // The exact type "AUTOINC MAXVALUE" caps the counter at the largest signed 32-bit number; a
      // plain "AUTOINC" runs to the largest signed 64-bit one.
      EXPECT_EQ(field.AutoIncMaxValue, type == "AUTOINC MAXVALUE" ? 2147483647LL : 9223372036854775807LL);
    }
  }
  // The primary key, "@id" where declared, then the declared indexes.
  std::vector<std::string> expectedNames = {"PrimaryKey"};
  if (Declared.UniqueIdIndex) expectedNames.push_back("@id");
  for (const TSchemaIndex& index : Declared.Indexes) expectedNames.push_back(index.Name);
  const TZDRIndexDefs& indexes = Table.EngineIndexDefs();
  std::vector<std::string> names;
  for (Integer i = 0; i < indexes.Count(); ++i) names.push_back(WideToAnsi(indexes.GetIndexDef(i)->Name));
  // Multisets leave out the order in which the engine lists its indexes but still count
  // duplicates: a name held twice and declared once fails.
  EXPECT_EQ(std::multiset<std::string>(names.begin(), names.end()),
            std::multiset<std::string>(expectedNames.begin(), expectedNames.end()));
  for (Integer i = 0; i < indexes.Count(); ++i) {
    const TZDRIndexDef& index = *indexes.GetIndexDef(i);
    const std::string name = WideToAnsi(index.Name);
    SCOPED_TRACE(name);
    // Fatal because column 0 is read next; an index without columns must not get that far.
    ASSERT_EQ(index.GetColumnCount(), 1);
    const TZDRIndexColumn& column = index.GetColumn(0);
    if (name == "PrimaryKey" || name == "@id") {
      EXPECT_EQ(WideToAnsi(column.FieldName), "id");
      // The engine keeps the primary key's uniqueness in its primary flag.
      EXPECT_EQ(index.Primary, name == "PrimaryKey");
      if (name == "@id") {
        EXPECT_TRUE(index.Unique);
      }
      EXPECT_FALSE(column.CaseInsensitive);
      continue;
    }
    // An index whose name is not declared passes through this loop without a check; the comparison
    // of names above has already reported it.
    for (const TSchemaIndex& declared : Declared.Indexes) {
      if (declared.Name != name) continue;
      std::string declaredColumn = declared.Column;
      // " NOCASE" is 7 characters long, and the length test asks for a column name in front of it.
      // "Name NOCASE" has 11, so resizing to 4 leaves "Name" and the index is expected to ignore
      // case.
      const bool noCase = declaredColumn.size() > 7 && declaredColumn.ends_with(" NOCASE");
      if (noCase) declaredColumn.resize(declaredColumn.size() - 7);
      EXPECT_EQ(WideToAnsi(column.FieldName), declaredColumn);
      EXPECT_EQ(column.CaseInsensitive, noCase);
      EXPECT_FALSE(index.Unique);
      EXPECT_FALSE(index.Primary);
    }
  }
}

