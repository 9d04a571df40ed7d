/*
 * Turns the column lists, constraints and options of table statements into field definitions, key
 * fields, unique column names and foreign keys, and turns those into the definitions of a table
 * component. Parsing revolves around CurrentToken: a helper examines it, consumes its own part and
 * normally leaves the token that follows for the next helper. ParseColumnList drives this, and its
 * Use argument decides which constraints are refused. CREATE TABLE then copies the parsed fields
 * into a component, adds indexes and foreign keys and creates the table. Each parsed setting has a
 * Has flag, so that a setting the statement did not name leaves the target's own value alone.
 */
#include "engine/sql/statements/DDLTable.h"

#include <limits>
#include <typeinfo>

#include "engine/components/ZDRDefinitions.h"
#include "engine/components/ZDRTable.h"
#include "engine/foundations/Compression.h"
#include "engine/foundations/DataTypes.h"
#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/WideStringList.h"
#include "engine/foundations/ZDRException.h"
#include "engine/sql/Expression.h"
#include "engine/sql/statements/ParseMessages.h"
#include "platform/db/FieldDefs.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"

namespace {

constexpr const char* kCloseOrComma = "')' or ',' symbol expected, but '%s' found at line %d, column %d";
constexpr const char* kIntegerExpected = "Integer expected, but '%s' found at line %d, column %d";
constexpr const char* kNotNull = "'NULL' expected (for NOT NULL), but '%s' found at line %d, column %d";

// Kinds after a column option: names, ")" and ",".
constexpr TTokenKinds tkOptionFollow = tkNamesAndWords | tkCloseOrComma;
// Foreign-key columns and tables: bare, bracketed and back-quoted names.
constexpr TTokenKinds tkKeyNames = KindBit(tktString) | KindBit(tktBracketedString) | KindBit(tktBackQuotedString);

// Takes plain digits only; the sign comes separately in negative. It returns false, leaving value
// untouched, for empty text, another character, a number outside Int64 or more than 19 characters,
// leading zeros included.
bool DecimalText(const WideString& text, bool negative, Int64& value) {
  if (text.empty() || text.size() > 19) return false;
  // Accumulated as a negative number, so that the lowest value fits too.
  Int64 v = 0;
  for (WideChar c : text) {
    if (c < u'0' || c > u'9') return false;
    const Int64 digit = c - u'0';
    // Tests whether v * 10 - digit would pass the lowest Int64 before it is computed, as signed
    // overflow is undefined. Division truncates toward zero, which is the exact limit here: with v
    // at -922337203685477580 a final digit 8 still fits and gives -9223372036854775808, while for
    // 9 the limit becomes -922337203685477579 and the number is refused.
    if (v < (std::numeric_limits<Int64>::min() + digit) / 10) return false;
    v = v * 10 - digit;
  }
  if (!negative) {
    // The lowest value has no positive counterpart, so 9223372036854775808 is accepted only with a
    // minus sign.
    if (v == std::numeric_limits<Int64>::min()) return false;
    v = -v;
  }
  value = v;
  return true;
}

// A null pick takes every field; otherwise only the accepted ones are joined, in key order. The
// result is empty when no field is accepted, which is how a key without descending or
// case-insensitive fields is expressed.
WideString JoinFields(const std::vector<TZDRIndexField>& fields, bool (*pick)(const TZDRIndexField&)) {
  WideString text;
  for (const TZDRIndexField& field : fields) {
    if (pick != nullptr && !pick(field)) continue;
    if (!text.empty()) text += u",";
    text += field.FieldName;
  }
  return text;
}

// A name of the form Prefix + a random number + "-" + the thread id that no
// index of the list has.
AnsiString UniqueIndexName(const TIndexDefs& indexes, const AnsiString& prefix) {
  AnsiString name = MakeUniqueName(prefix);
  while (indexes.IndexOf(name) >= 0) name = MakeUniqueName(prefix);
  // The name is free only in the list as it stands now, so it has to be added before the next one
  // is made.
  return name;
}

}  // namespace

// Applies one key option to Field, or returns false and leaves Field unchanged when the token is
// something else, which is how callers find the end of the options. It does not advance the lexer.
// Direction and case are independent, and a repeated option overwrites the earlier one.
bool ReadKeyOption(const TToken& Token, TZDRIndexField& Field) {
  if (IsWord(Token, swASC))
    Field.Descending = false;
  else if (IsWord(Token, swDESC))
    Field.Descending = true;
  else if (IsWord(Token, swCASE))
    Field.CaseInsensitive = false;
  else if (IsWord(Token, swNOCASE))
    Field.CaseInsensitive = true;
  else
    return false;
  return true;
}

// ---- TSQLFieldDef, TSQLFieldDefs --------------------------------------------------

void TSQLFieldDef::Assign(const TSQLFieldDef* Source) {
  if (Source == nullptr) throw EZDRException(12187, SNilPointer);
  // The exact dynamic type has to match, so even a descendant of TSQLFieldDef is refused as a
  // source.
  if (typeid(*Source) != typeid(*this))
    throw EZDRException::CreateFmt(
        12188, "Error in Assign method - invalid source class. Self.ClassName = %s, Source.ClassName = %s",
        AnsiString("TSQLFieldDef"), AnsiString(typeid(*Source).name()));
  if (Source == this) return;
  Name = Source->Name;
  // Values are copied together with their Has flags, also where the flag is false, so that nothing
  // from an earlier definition survives in this one. A new setting needs both lines here and, if
  // it belongs to the table's fields, one in CopyFieldDef.
  HasFieldType = Source->HasFieldType;
  FieldType = Source->FieldType;
  HasSize = Source->HasSize;
  Size = Source->Size;
  HasRequired = Source->HasRequired;
  Required = Source->Required;
  HasAutoIncIncrement = Source->HasAutoIncIncrement;
  AutoIncIncrement = Source->AutoIncIncrement;
  HasAutoIncInitialValue = Source->HasAutoIncInitialValue;
  AutoIncInitialValue = Source->AutoIncInitialValue;
  HasAutoIncMinValue = Source->HasAutoIncMinValue;
  AutoIncMinValue = Source->AutoIncMinValue;
  HasAutoIncMaxValue = Source->HasAutoIncMaxValue;
  AutoIncMaxValue = Source->AutoIncMaxValue;
  HasAutoIncCycled = Source->HasAutoIncCycled;
  AutoIncCycled = Source->AutoIncCycled;
  HasBLOBBlockSize = Source->HasBLOBBlockSize;
  BLOBBlockSize = Source->BLOBBlockSize;
  HasBLOBCompressionAlgorithm = Source->HasBLOBCompressionAlgorithm;
  BLOBCompressionAlgorithm = Source->BLOBCompressionAlgorithm;
  HasBLOBCompressionMode = Source->HasBLOBCompressionMode;
  BLOBCompressionMode = Source->BLOBCompressionMode;
  HasDefaultValue = Source->HasDefaultValue;
  DefaultValue.Assign(Source->DefaultValue, true);
  HasMinValue = Source->HasMinValue;
  MinValue.Assign(Source->MinValue, true);
  HasMaxValue = Source->HasMaxValue;
  MaxValue.Assign(Source->MaxValue, true);
  HasPrimaryKey = Source->HasPrimaryKey;
  PrimaryKey = Source->PrimaryKey;
  HasUnique = Source->HasUnique;
  Unique = Source->Unique;
}

TSQLFieldDef* TSQLFieldDefs::Add() {
  FItems.push_back(std::make_unique<TSQLFieldDef>());
  return FItems.back().get();
}

void TSQLFieldDefs::Clear() noexcept {
  for (auto& item : FItems) {
    try {
      item.reset();
    } catch (...) {
    }
  }
  FItems.clear();
}

void TSQLFieldDefs::Assign(const TSQLFieldDefs& Source) {
  // Without this test Clear would destroy the very items that are about to be copied.
  if (&Source == this) return;
  Clear();
  // Each item is copied into a newly made one, so the two lists share no definitions and can be
  // changed or destroyed independently.
  for (const auto& item : Source.FItems) Add()->Assign(item.get());
}

// ---- TZDRDDLTableManipulation -------------------------------------------------------

TZDRDDLTableManipulation::TZDRDDLTableManipulation(TZDRLexer* Lexer, TZDRStoredFunction* StoredFunction,
                                                   const TZDRSQLDatabaseParams& DatabaseParams)
    : TZDRSQLCommand(Lexer, StoredFunction, DatabaseParams) {}
TZDRDDLTableManipulation::~TZDRDDLTableManipulation() = default;

void TZDRDDLTableManipulation::Assign(const TZDRSQLCommand* Source) {
  TZDRSQLCommand::Assign(Source);
  const auto& source = static_cast<const TZDRDDLTableManipulation&>(*Source);
  // Copying onto itself has to stop here, because UniqueFields is reset below before the source's
  // list is read.
  if (&source == this) return;
  if (source.ForeignKeyDefs) {
    if (!ForeignKeyDefs) ForeignKeyDefs = std::make_unique<TZDRForeignKeyDefs>();
    ForeignKeyDefs->Assign(*source.ForeignKeyDefs);
  } else {
    // A source without foreign keys has to remove the ones held here, or a reused command would
    // carry keys over from its former contents.
    ForeignKeyDefs.reset();
  }
  FieldDefs.Assign(source.FieldDefs);
  PrimaryKeyName = source.PrimaryKeyName;
  PrimaryKeyFields = source.PrimaryKeyFields;
  UniqueFields.reset();
  if (source.UniqueFields) {
    UniqueFields = std::make_unique<TZDRWideStringList>(0, 10, 100);
    UniqueFields->Assign(source.UniqueFields.get());
  }
  InParentheses = source.InParentheses;
  Comment = source.Comment;
}

void TZDRDDLTableManipulation::CheckStatementEnd() {
  // The current token itself is not examined: one stray token after a
  // complete statement is passed over, a second one is refused.
  TToken next;
  if (Lexer == nullptr || !Lexer->PeekNextToken(next)) return;
  throw EZDRException::CreateFmt(30246, kUnexpectedToken, next.Text, next.Line, next.Column);
}

// What names the refused constraint, and Use supplies the action for the message. The position is
// that of CurrentToken, so callers have to raise this before they advance past the constraint's
// word.
void TZDRDDLTableManipulation::RaiseNotApplied(const char* What, TColumnListUse Use) const {
  const char* action = Use == TColumnListUse::Add ? "ADD" : "MODIFY";
  throw EZDRException::CreateFmt(ZDRErrorConstraintNotApplied,
                                 "Error - %s is not applied by ALTER TABLE ... %s, found at line %d, column %d", What,
                                 action, CurrentToken.Line, CurrentToken.Column);
}

// Reads definitions until the closing parenthesis, steps past it and returns. After a column the
// current token is its comma or the closing parenthesis: the loop tests for the parenthesis, and
// otherwise advances from the comma to the next name. The same advance steps over the opening
// parenthesis when the list starts there.
void TZDRDDLTableManipulation::ParseColumnList(TColumnListUse Use) {
  if (!InParentheses && CurrentToken.TokenType != tktLeftParenthesis) RaiseExpected(30226, "(");
  bool first = true;
  for (;;) {
    if (!GetToken()) return;  // the list ends with the statement
    if (CurrentToken.TokenType == tktRightParenthesis) {
      NextToken();
      return;
    }
    // With InParentheses set the opening parenthesis is already consumed and the current token is
    // the first name itself, so it is tested without advancing. Advancing would skip the first
    // column.
    if (first && InParentheses) {
      if (!HasKind(tkNamesAndWords, CurrentToken)) RaiseAtToken(30227, kFieldNameExpected);
    } else {
      ExpectNextToken(tkNamesAndWords, 30227, kFieldNameExpected);
    }
    first = false;
    if (IsWord(CurrentToken, swPRIMARY) || IsWord(CurrentToken, swFOREIGN)) {
      // Table-level keys are accepted for CREATE alone. ADD and MODIFY refuse them before anything
      // is recorded, so a key the statement asked for is not lost silently.
      if (Use != TColumnListUse::Create)
        RaiseNotApplied(IsWord(CurrentToken, swPRIMARY) ? "PRIMARY KEY" : "FOREIGN KEY", Use);
      if (ParsePrimaryKeyConstraint() || ParseForeignKeyConstraint()) continue;
    }
    // The definition joins FieldDefs before its type and options are read, so a parse error leaves
    // a partly filled item behind in the list.
    TSQLFieldDef& def = *FieldDefs.Add();
    def.Name = CurrentToken.Text;
    ExpectNextToken(KindBit(tktString) | KindBit(tktBracketedString) | KindBit(tktReservedWord) |
                        KindBit(tktBackQuotedString),
                    30228, "Field type expected, but '%s' found at line %d, column %d");
    ParseFieldType(def);
    while (CurrentToken.TokenType != tktRightParenthesis && CurrentToken.TokenType != tktComma) {
      if (CurrentToken.TokenType == tktNone) RaiseEnd(30161);
      if (ParseColumnOption(def, Use)) continue;
      // A word that is no option would be dropped unseen; refuse it.
      if (HasKind(tkNamesAndWords, CurrentToken))
        RaiseAtToken(ZDRErrorUnknownColumnOption, "Unknown column option '%s' at line %d, column %d");
      RaiseAtToken(30229, kCloseOrComma);
    }
  }
}

// Returns true once an option is stored and the current token is the one after it, false when the
// token begins no option. Options can come in any order, because the caller asks again for each
// token until it meets a comma or the closing parenthesis.
bool TZDRDDLTableManipulation::ParseColumnOption(TSQLFieldDef& Def, TColumnListUse Use) {
  if (CurrentToken.TokenType != tktReservedWord) return false;
  switch (CurrentToken.ReservedWord) {
    case swNOT:
    case swNULL:
      ParseNullOption(Def);
      // ParseNullOption stops on the word NULL itself, so the step to the following token is made
      // here.
      ExpectNextToken(tkOptionFollow, 30229, kCloseOrComma);
      return true;
    case swBLOBBLOCKSIZE: {
      const Int64 size = ReadInteger();
      // ReadInteger yields an Int64, and the range is tested before narrowing so that a large
      // number cannot wrap into a different block size.
      if (size < std::numeric_limits<Integer>::min() || size > std::numeric_limits<Integer>::max())
        RaiseAtToken(ZDRErrorOptionOutOfRange, "Value %s is out of range for BLOBBLOCKSIZE at line %d, column %d");
      Def.HasBLOBBlockSize = true;
      Def.BLOBBlockSize = static_cast<Integer>(size);
      ExpectNextToken(tkOptionFollow, 30229, kCloseOrComma);
      return true;
    }
    case swBLOBCOMPRESSIONMODE: {
      const Int64 mode = ReadInteger();
      // The mode is stored in a Byte; without the test 256 would become 0.
      if (mode < 0 || mode > 255)
        RaiseAtToken(ZDRErrorOptionOutOfRange,
                     "Value %s is out of range for BLOBCOMPRESSIONMODE at line %d, column %d");
      Def.HasBLOBCompressionMode = true;
      Def.BLOBCompressionMode = static_cast<Byte>(mode);
      ExpectNextToken(tkOptionFollow, 30229, kCloseOrComma);
      return true;
    }
    case swBLOBCOMPRESSIONALGORITHM: {
      if (!NextToken()) RaiseEnd(30161);
      // A misspelt name would silently mean no compression; refuse it.
      const AnsiString name = WideToAnsi(CurrentToken.Text);
      // The name is checked by a round trip: it is turned into an algorithm number, the number
      // back into a name, and the two names are compared without regard to case. An unknown name
      // comes back as a different one and is refused.
      const Byte algorithm = static_cast<Byte>(CompressionAlgorithmFromName(name));
      if (!HasKind(tkNamesAndWords, CurrentToken) || CompareText(CompressionAlgorithmToName(algorithm), name) != 0)
        RaiseAtToken(ZDRErrorOptionOutOfRange, "Unknown compression algorithm '%s' at line %d, column %d");
      Def.BLOBCompressionAlgorithm = algorithm;
      Def.HasBLOBCompressionAlgorithm = true;
      ExpectNextToken(tkOptionFollow, 30229, kCloseOrComma);
      return true;
    }
    case swDEFAULT:
      return ParseDefaultOption(Def);
    case swMINVALUE:
    case swNOMINVALUE:
      return ParseMinValueOption(Def);
    case swMAXVALUE:
    case swNOMAXVALUE:
      return ParseMaxValueOption(Def);
    case swPRIMARY:
      if (Use != TColumnListUse::Create) RaiseNotApplied("PRIMARY KEY", Use);
      return ParseColumnPrimaryKey(Def);
    case swUNIQUE:
      // UNIQUE is refused for MODIFY only. ADD accepts it, as its indexes are added from
      // UniqueFields, whereas PRIMARY KEY on a column is limited to CREATE.
      if (Use == TColumnListUse::Modify) RaiseNotApplied("UNIQUE", Use);
      return ParseColumnUnique(Def);
    default:
      return false;
  }
}

// Starts on the type name and ends on the token after the complete type. String and bytes types
// need a size, as in (20); other types get size 0 with HasSize left false, so CopyFieldDef does
// not transfer it. A parenthesis after an auto-increment type opens a list of counter settings,
// which may be left out.
void TZDRDDLTableManipulation::ParseFieldType(TSQLFieldDef& Def) {
  const Byte fieldType = SQLTypeNameToAdvancedType(CurrentToken.Text);
  if (fieldType == 0) RaiseAtToken(30232, "Unknown field type '%s' at line %d, column %d");
  Def.FieldType = fieldType;
  Def.HasFieldType = true;
  if (IsStringAdvancedType(fieldType) || IsBytesAdvancedType(fieldType)) {
    ExpectNextToken(tkLeftParenthesis, 30233, kOpenExpected);
    ExpectNextToken(tkInteger, 30235, "Decimal constant expected, but '%s' found at line %d, column %d");
    Int64 size = 0;
    if (!DecimalText(CurrentToken.Text, false, size) || size > std::numeric_limits<Integer>::max())
      RaiseAtToken(ZDRErrorOptionOutOfRange, "Value %s is out of range for a field size at line %d, column %d");
    Def.Size = static_cast<Integer>(size);
    Def.HasSize = true;
    ExpectNextToken(KindBit(tktRightParenthesis), 30236, kCloseOrComma);
  } else {
    Def.Size = 0;
  }
  NextToken();
  if (!IsAutoIncAdvancedType(Def.FieldType) || CurrentToken.TokenType != tktLeftParenthesis) return;
  // Each pass begins by advancing, so every branch has to leave the current token on the last
  // token it used. ReadInteger does so by stopping on the number. The continue statements inside
  // the switch go on with this loop, while its default case drops through to the type name test
  // below.
  for (;;) {
    if (!NextToken()) RaiseEnd(30290);
    if (CurrentToken.TokenType == tktRightParenthesis) {
      NextToken();
      return;
    }
    // Commas between settings are optional: one is skipped if present. After a comma a setting has
    // to follow, so "(INCREMENT 1,)" reaches the closing parenthesis here and ends in error 30294.
    if (CurrentToken.TokenType == tktComma && !NextToken()) RaiseEnd(30290);
    if (CurrentToken.TokenType == tktReservedWord) {
      switch (CurrentToken.ReservedWord) {
        case swINCREMENT:
          Def.AutoIncIncrement = ReadInteger();
          Def.HasAutoIncIncrement = true;
          continue;
        case swINITIALVALUE:
          Def.AutoIncInitialValue = ReadInteger();
          Def.HasAutoIncInitialValue = true;
          continue;
        case swMINVALUE:
          Def.AutoIncMinValue = ReadInteger();
          Def.HasAutoIncMinValue = true;
          continue;
        case swNOMINVALUE:
          // Inside the counter's list the missing lower bound is stored as 0, and NOMAXVALUE as
          // the highest Int64. The column options of the same names store a null instead.
          Def.AutoIncMinValue = 0;
          Def.HasAutoIncMinValue = true;
          continue;
        case swMAXVALUE:
          Def.AutoIncMaxValue = ReadInteger();
          Def.HasAutoIncMaxValue = true;
          continue;
        case swNOMAXVALUE:
          Def.AutoIncMaxValue = std::numeric_limits<Int64>::max();
          Def.HasAutoIncMaxValue = true;
          continue;
        case swCYCLED:
          Def.AutoIncCycled = true;
          Def.HasAutoIncCycled = true;
          continue;
        case swNOCYCLED:
          Def.AutoIncCycled = false;
          Def.HasAutoIncCycled = true;
          continue;
        default:
          break;
      }
    }
    // A type name chooses the counter's width of a plain AUTOINC.
    if (Def.FieldType == aftAutoInc && HasKind(tkNamesAndWords, CurrentToken)) {
      // AUTOINC (LARGEINT) becomes aftAutoIncLargeInt here. After such a change FieldType is no
      // longer aftAutoInc, so a second type name fails the test above and is refused with 30294. A
      // name that already means an auto-increment type is taken over as it is.
      const Byte counter = SQLTypeNameToAdvancedType(CurrentToken.Text);
      switch (counter) {
        case aftShortInt: Def.FieldType = aftAutoIncShortInt; break;
        case aftSmallInt: Def.FieldType = aftAutoIncSmallInt; break;
        case aftInteger: Def.FieldType = aftAutoInc; break;
        case aftLargeInt: Def.FieldType = aftAutoIncLargeInt; break;
        case aftByte: Def.FieldType = aftAutoIncByte; break;
        case aftWord: Def.FieldType = aftAutoIncWord; break;
        case aftCardinal: Def.FieldType = aftAutoIncCardinal; break;
        default:
          if (!IsAutoIncAdvancedType(counter))
            RaiseAtToken(30295, "Unsupported Autoinc DataType (%s) found at line %d, column %d");
          Def.FieldType = counter;
          break;
      }
      continue;
    }
    RaiseAtToken(30294, kUnexpectedToken);
  }
}

Int64 TZDRDDLTableManipulation::ReadInteger() {
  // A counter that counts down has negative bounds; the table script writes
  // them with a "-", so it is read here.
  bool negative = false;
  TToken next;
  // The minus sign arrives as a string token of its own, and is only peeked at because
  // ExpectNextToken advances by itself. For "- 128" the sign is consumed, "128" goes to
  // DecimalText with negative set, and the result is -128.
  if (Lexer->PeekNextToken(next) && next.TokenType == tktString && next.Text == u"-") {
    negative = true;
    NextToken();
  }
  ExpectNextToken(tkInteger, 30292, kIntegerExpected);
  Int64 value = 0;
  if (!DecimalText(CurrentToken.Text, negative, value)) RaiseAtToken(30291, kIntegerExpected);
  return value;
}

// Handles NULL and NOT NULL and stays on the word NULL, unlike the other option helpers. An
// explicit NULL also sets HasRequired, which lets it switch off a requirement that the target
// field already has; a column without either word leaves that setting alone.
bool TZDRDDLTableManipulation::ParseNullOption(TSQLFieldDef& Def) {
  if (IsWord(CurrentToken, swNOT)) {
    ExpectNextToken(tkReservedWord, 30237, kNotNull);
    if (!IsWord(CurrentToken, swNULL)) RaiseAtToken(2011, kNotNull);
    Def.HasRequired = true;
    Def.Required = true;
    return true;
  }
  if (!IsWord(CurrentToken, swNULL)) return false;
  Def.HasRequired = true;
  Def.Required = false;
  return true;
}

bool TZDRDDLTableManipulation::ParseDefaultOption(TSQLFieldDef& Def) {
  if (!IsWord(CurrentToken, swDEFAULT)) return false;
  if (!NextToken()) RaiseEnd(30161);
  // A second DEFAULT is an error, where a repeated bound or NULL option simply overwrites the
  // first.
  if (Def.HasDefaultValue)
    throw EZDRException::CreateFmt(30299, "default value for column '%s' declared twice", Def.Name);
  Def.HasDefaultValue = true;
  if (IsWord(CurrentToken, swNULL)) {
    // DEFAULT NULL is kept as a null of the column's own type, with HasDefaultValue set. It
    // therefore replaces an existing default in CopyFieldDef instead of being taken for a setting
    // that was not given.
    Def.DefaultValue.Clear(Def.HasFieldType ? AdvancedTypeToFieldType(Def.FieldType) : Byte(dtUnknown));
    NextToken();
    return true;
  }
  std::unique_ptr<TZDRExpression> value = NewExpression();
  value->ParseValue(*Lexer);
  // ParseValue reads from the lexer directly, so CurrentToken is loaded again before it is used in
  // the error message and by the caller's test for the next option.
  GetToken();
  if (value->IsEmpty())
    RaiseAtToken(ZDRErrorDefaultValueExpected, "Default value expected, but '%s' found at line %d, column %d");
  // The default is fixed when the statement is parsed: a field has no value
  // to give then.
  value->CheckNoFieldReferences();
  TZDRVariant* result = value->GetResult(true);
  // The result is copied into the definition because the expression goes away at the end of this
  // method.
  Def.DefaultValue.Assign(*result, true);
  if (Def.HasFieldType) Def.DefaultValue.CastTo(AdvancedTypeToFieldType(Def.FieldType));
  return true;
}

// Starts on the option word and ends after the number. Sign and digits are put together as one
// text and converted by the variant, so "-" followed by "10" is cast from "-10" to a large
// integer.
void TZDRDDLTableManipulation::ReadBound(TZDRVariant& Bound) {
  NextToken();
  WideString text;
  if (CurrentToken.TokenType == tktString && CurrentToken.Text == u"-") {
    text = u"-";
    NextToken();
  }
  if (CurrentToken.TokenType == tktNone) RaiseEnd(30161);
  text += CurrentToken.Text;
  Bound.SetAsWideString(text);
  Bound.CastTo(dtLargeInt);
  NextToken();
}

// Shared by the MINVALUE and MAXVALUE pairs; false means that neither word is current and nothing
// was changed.
bool TZDRDDLTableManipulation::ParseBoundOption(TStatementWord Word, TStatementWord NoWord, TZDRVariant& Bound,
                                                bool& Given) {
  if (IsWord(CurrentToken, Word)) {
    ReadBound(Bound);
  } else if (IsWord(CurrentToken, NoWord)) {
    // NOMINVALUE and NOMAXVALUE give a null bound but still set Given below. That separates "no
    // bound", which overwrites the target's bound, from an option that was not written.
    Bound.Clear(dtLargeInt);
    NextToken();
  } else {
    return false;
  }
  Given = true;
  return true;
}

bool TZDRDDLTableManipulation::ParseMinValueOption(TSQLFieldDef& Def) {
  return ParseBoundOption(swMINVALUE, swNOMINVALUE, Def.MinValue, Def.HasMinValue);
}

bool TZDRDDLTableManipulation::ParseMaxValueOption(TSQLFieldDef& Def) {
  return ParseBoundOption(swMAXVALUE, swNOMAXVALUE, Def.MaxValue, Def.HasMaxValue);
}

// The word KEY is optional, and the order of the columns carrying this option is their order in
// the key. In "a INTEGER PRIMARY KEY DESC NOCASE" both options are read into the key field, and
// the loop stops at the first token that is no key option.
bool TZDRDDLTableManipulation::ParseColumnPrimaryKey(TSQLFieldDef& Def) {
  if (!IsWord(CurrentToken, swPRIMARY)) return false;
  TToken next;
  if (Lexer->PeekNextToken(next) && IsWord(next, swKEY)) NextToken();
  TZDRIndexField field{Def.Name, false, false};
  do {
    if (!NextToken()) RaiseEnd(30161);
  } while (ReadKeyOption(CurrentToken, field));
  // The flags record the option on the column, but the index itself is built from
  // PrimaryKeyFields; CopyFieldDef does not pass them on.
  Def.HasPrimaryKey = true;
  Def.PrimaryKey = true;
  PrimaryKeyFields.push_back(std::move(field));
  return true;
}

bool TZDRDDLTableManipulation::ParseColumnUnique(TSQLFieldDef& Def) {
  if (!IsWord(CurrentToken, swUNIQUE)) return false;
  Def.HasUnique = true;
  Def.Unique = true;
  if (!UniqueFields) UniqueFields = std::make_unique<TZDRWideStringList>(0, 10, 100);
  // Every column named here gets a separate one-column index in AddUniqueIndexes; the names never
  // form a compound key.
  UniqueFields->Add(Def.Name);
  NextToken();
  return true;
}

// Reads PRIMARY [KEY] [name] (column options, ...) and ends after the closing parenthesis. Its
// columns are appended to the same PrimaryKeyFields that column options fill, so both forms in one
// statement add up to one key.
bool TZDRDDLTableManipulation::ParsePrimaryKeyConstraint() {
  if (!IsWord(CurrentToken, swPRIMARY)) return false;
  NextToken();
  if (IsWord(CurrentToken, swKEY)) NextToken();
  // Whatever stands before the parenthesis is taken as the constraint's name. The end of the
  // statement is left out of this, so that it is reported as a missing parenthesis below.
  if (CurrentToken.TokenType != tktLeftParenthesis && CurrentToken.TokenType != tktNone) {
    PrimaryKeyName = CurrentToken.Text;
    NextToken();
  }
  if (CurrentToken.TokenType != tktLeftParenthesis) RaiseAtToken(30327, kOpenExpected);
  for (;;) {
    NextToken();
    if (!HasKind(tkNamesAndWords, CurrentToken))
      RaiseAtToken(30244, "Field name expected, but '%s' found at line %d, column %d");
    TZDRIndexField field{CurrentToken.Text, false, false};
    if (!NextToken()) RaiseEnd(30161);
    while (ReadKeyOption(CurrentToken, field))
      if (!NextToken()) RaiseEnd(30161);
    PrimaryKeyFields.push_back(std::move(field));
    if (CurrentToken.TokenType == tktRightParenthesis) break;
    if (CurrentToken.TokenType != tktComma) RaiseAtToken(30245, kCloseOrComma);
  }
  NextToken();
  return true;
}

// Returns 1 for CASCADE, 2 for SET NULL, 3 for SET DEFAULT and 4 for NO ACTION, and moves past the
// last word. An action is mandatory at this point; anything else is refused.
Byte TZDRDDLTableManipulation::ParseReferentialAction() {
  Byte action = 0;
  if (IsWord(CurrentToken, swCASCADE)) {
    action = 1;
  } else if (IsWord(CurrentToken, swSET)) {
    NextToken();
    if (IsWord(CurrentToken, swNULL))
      action = 2;
    else if (IsWord(CurrentToken, swDEFAULT))
      action = 3;
    else
      RaiseExpected(11474, "NULL or DEFAULT");
  } else if (IsWord(CurrentToken, swNO)) {
    NextToken();
    if (!IsWord(CurrentToken, swACTION)) RaiseExpected(11475, "ACTION");
    action = 4;
  } else {
    RaiseExpected(11476, "CASCADE or SET or NO");
  }
  NextToken();
  return action;
}

// Reads one foreign key into a new entry of ForeignKeyDefs. For "FOREIGN KEY fk (a, b) REFERENCES
// p MATCH FULL ON DELETE CASCADE" the entry gets the name fk, the fields "a;b", the table p, match
// type 1 and delete action 1. Clauses that are absent leave the entry's own initial values in
// place.
bool TZDRDDLTableManipulation::ParseForeignKeyConstraint() {
  if (!IsWord(CurrentToken, swFOREIGN)) return false;
  NextToken();
  if (!IsWord(CurrentToken, swKEY)) RaiseExpected(11467, "KEY");
  NextToken();
  if (!ForeignKeyDefs) ForeignKeyDefs = std::make_unique<TZDRForeignKeyDefs>();
  // The entry belongs to ForeignKeyDefs from here on, and def only refers to it, so a syntax error
  // further down leaves it in the list incomplete.
  TZDRForeignKeyDef& def = *ForeignKeyDefs->Add();
  if (CurrentToken.TokenType != tktLeftParenthesis && CurrentToken.TokenType != tktNone) {
    def.Name = CurrentToken.Text;
    NextToken();
  }
  if (CurrentToken.TokenType != tktLeftParenthesis) RaiseAtToken(11468, kOpenExpected);
  for (;;) {
    NextToken();
    if (!HasKind(tkKeyNames, CurrentToken))
      RaiseAtToken(11469, "Field name expected, but '%s' found at line %d, column %d");
    if (!def.Fields.empty()) def.Fields += u";";
    def.Fields += CurrentToken.Text;
    NextToken();
    if (CurrentToken.TokenType == tktRightParenthesis) break;
    if (CurrentToken.TokenType != tktComma) RaiseAtToken(11470, kCloseOrComma);
  }
  NextToken();
  if (!IsWord(CurrentToken, swREFERENCES)) RaiseExpected(11477, "REFERENCES");
  NextToken();
  if (!HasKind(tkKeyNames, CurrentToken))
    RaiseAtToken(11478, "Table name expected, but '%s' found at line %d, column %d");
  def.ReferencedTableName = CurrentToken.Text;
  NextToken();
  if (IsWord(CurrentToken, swMATCH)) {
    NextToken();
    if (IsWord(CurrentToken, swFULL))
      def.MatchType = 1;
    else if (IsWord(CurrentToken, swPARTIAL))
      def.MatchType = 2;
    else
      RaiseExpected(11471, "FULL or PARTIAL");
    NextToken();
  }
  bool haveFirst = false;
  bool firstIsUpdate = false;
  // ON UPDATE and ON DELETE may come in either order and each may be absent. At most two clauses
  // are read, and naming the same rule twice is refused, so the second cannot overwrite the first.
  // A third ON is left to the caller.
  for (Integer clause = 0; clause < 2 && IsWord(CurrentToken, swON); ++clause) {
    NextToken();
    bool isUpdate;
    if (IsWord(CurrentToken, swUPDATE))
      isUpdate = true;
    else if (IsWord(CurrentToken, swDELETE))
      isUpdate = false;
    else
      RaiseExpected(clause == 0 ? 11472 : 11473, "UPDATE or DELETE");
    // The second clause is for the rule the first did not name.
    if (haveFirst && isUpdate == firstIsUpdate) RaiseExpected(11473, "UPDATE or DELETE");
    NextToken();
    const Byte action = ParseReferentialAction();
    if (isUpdate)
      def.UpdateAction = action;
    else
      def.DeleteAction = action;
    haveFirst = true;
    firstIsUpdate = isUpdate;
  }
  return true;
}

// The clause is optional: without the word COMMENT the method returns false, and both the token
// and Comment stay as they were. COMMENT NULL stores an empty text, not the word.
bool TZDRDDLTableManipulation::ParseTableComment() {
  if (!IsWord(CurrentToken, swCOMMENT)) return false;
  ExpectNextToken(tkNamesAndWords, 11963,
                  "Error - table comment expected, but ''%s'' found at line %d, column %d");
  Comment = IsWord(CurrentToken, swNULL) ? WideString() : CurrentToken.Text;
  NextToken();
  return true;
}

// ---- execution helpers -------------------------------------------------------------

std::unique_ptr<TZDRTable> TZDRDDLTableManipulation::BuildTableComponent() {
  auto table = std::make_unique<TZDRTable>(nullptr);
  SetupDataSet(*table);
  // SetupDataSet runs first and both definition lists are emptied after it, so the component
  // describes exactly the parsed columns. Only the advanced list is filled. The caller owns the
  // component, which is neither opened nor created here.
  table->FieldDefs().Clear();
  table->AdvFieldDefs().Clear();
  for (Integer i = 0; i < FieldDefs.Count(); ++i) CopyFieldDef(*table->AdvFieldDefs().Add(), *FieldDefs.GetItem(i));
  return table;
}

// Transfers only what the statement named, which makes it fit for filling a new definition as well
// as for laying changes over an existing one. The name is the exception and is copied
// unconditionally. Keys and UNIQUE are not field settings; they become indexes in the two methods
// below.
void TZDRDDLTableManipulation::CopyFieldDef(TZDRAdvFieldDef& Target, const TSQLFieldDef& Source) {
  Target.Name = Source.Name;
  if (Source.HasFieldType) Target.FieldType = Source.FieldType;
  if (Source.HasSize) Target.Size = Source.Size;
  if (Source.HasRequired) Target.Required = Source.Required;
  if (Source.HasAutoIncIncrement) Target.AutoIncIncrement = Source.AutoIncIncrement;
  if (Source.HasAutoIncInitialValue) Target.AutoIncInitialValue = Source.AutoIncInitialValue;
  if (Source.HasAutoIncMinValue) Target.AutoIncMinValue = Source.AutoIncMinValue;
  if (Source.HasAutoIncMaxValue) Target.AutoIncMaxValue = Source.AutoIncMaxValue;
  if (Source.HasAutoIncCycled) Target.AutoIncCycled = Source.AutoIncCycled;
  if (Source.HasBLOBBlockSize) Target.BLOBBlockSize = Source.BLOBBlockSize;
  if (Source.HasBLOBCompressionAlgorithm) Target.BLOBCompressionAlgorithm = Source.BLOBCompressionAlgorithm;
  if (Source.HasBLOBCompressionMode) Target.BLOBCompressionMode = Source.BLOBCompressionMode;
  if (Source.HasDefaultValue) Target.DefaultValue.Assign(Source.DefaultValue, true);
  if (Source.HasMinValue) Target.MinValue.Assign(Source.MinValue, true);
  if (Source.HasMaxValue) Target.MaxValue.Assign(Source.MaxValue, true);
  // The test looks at the merged Target, not at Source, so it also catches a column that turns
  // into a BLOB while keeping an earlier default. DEFAULT NULL passes, because only a value that
  // is not null is refused.
  if (IsBLOBAdvancedType(Target.FieldType) && !Target.DefaultValue.IsNull())
    throw EZDRException::CreateFmt(ZDRErrorBLOBDefault, "Error - BLOB column '%s' cannot have a DEFAULT value",
                                   Target.Name);
}

// Adds a single primary index over all key fields, or nothing when the statement declared no key.
// The descending and case-insensitive fields are set separately as subsets of the key, so the
// index is added first and completed through the returned pointer.
void TZDRDDLTableManipulation::AddPrimaryKeyIndex(TIndexDefs& Indexes) {
  if (PrimaryKeyFields.empty()) return;
  const WideString fields = JoinFields(PrimaryKeyFields, nullptr);
  const WideString descending = JoinFields(PrimaryKeyFields, [](const TZDRIndexField& f) { return f.Descending; });
  const WideString caseInsensitive =
      JoinFields(PrimaryKeyFields, [](const TZDRIndexField& f) { return f.CaseInsensitive; });
  AnsiString name = WideToAnsi(PrimaryKeyName);
  // An unnamed key gets a name built from its columns: for a and b the prefix is "C_PK$a$b", which
  // UniqueIndexName extends. A name given in the statement is used unchanged and not tested
  // against the list.
  if (name.empty()) {
    AnsiString prefix = "C_PK";
    for (const TZDRIndexField& field : PrimaryKeyFields) prefix += "$" + WideToAnsi(field.FieldName);
    name = UniqueIndexName(Indexes, prefix);
  }
  TIndexDef* index = Indexes.Add(name, WideToAnsi(fields), TIndexOptions{ixPrimary});
  index->SetDescFields(WideToAnsi(descending));
  index->SetCaseInsFields(WideToAnsi(caseInsensitive));
}

void TZDRDDLTableManipulation::AddUniqueIndexes(TIndexDefs& Indexes) {
  if (!UniqueFields) return;
  for (Integer i = 0; i < UniqueFields->Count(); ++i) {
    const AnsiString column = WideToAnsi(UniqueFields->Get(i));
    // Each index is added before the next name is made, so UniqueIndexName sees the earlier ones
    // and the names stay distinct even for a column that was declared UNIQUE more than once.
    Indexes.Add(UniqueIndexName(Indexes, "C_Unique$" + column), column, TIndexOptions{ixUnique});
  }
}

// ---- CREATE TABLE ------------------------------------------------------------------

void TZDRDDLCreateTable::Parse() {
  if (!NextToken()) throw EZDRException(30249, "Blank SQL command");
  // The order follows the statement, and each step depends on where the previous one stopped: the
  // column list ends on the token after its parenthesis, which is where ParseTableComment looks
  // for COMMENT.
  ParseTableName();
  ParseColumnList(TColumnListUse::Create);
  ParseTableComment();
  CheckStatementEnd();
}

void TZDRDDLCreateTable::Execute(TZDRLocalSession*, bool, TZDRSQLParams*, bool&, bool) {
  RowsAffected = 0;
  std::unique_ptr<TZDRTable> table = BuildTableComponent();
  // This test stands outside the try block, so an existing table is reported as 30247 and not
  // wrapped in 30248. Errors from BuildTableComponent, such as a BLOB column with a default, pass
  // through unwrapped for the same reason.
  if (table->Exists())
    throw EZDRException::CreateFmt(30247, "Cannot create table. Table '%s' already exists", TableName);
  try {
    // Indexes, foreign keys and the comment are only definitions on the component until
    // CreateTable runs, so they all have to be in place before it. The primary key goes first, and
    // the unique names are then chosen against a list that already holds it.
    AddPrimaryKeyIndex(table->IndexDefs());
    AddUniqueIndexes(table->IndexDefs());
    if (ForeignKeyDefs) table->ForeignKeyDefs().Assign(*ForeignKeyDefs);
    table->SetComment(Comment);
    table->CreateTable();
  } catch (const Exception& e) {
    throw EZDRException::CreateFmt(30248, "Error creating table: '%s'", e.Message());
  }
}

std::unique_ptr<TZDRSQLCommand> TZDRDDLCreateTable::NewInstance() const {
  // The new command has no lexer and none of the parsed definitions. Those reach it through
  // Assign, which copies them so that the two commands share no lists.
  return std::make_unique<TZDRDDLCreateTable>(nullptr, StoredFunction, DatabaseParams);
}
