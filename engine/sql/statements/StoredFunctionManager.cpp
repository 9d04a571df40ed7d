/*
 * Keeps a database's stored functions as four parallel lists (names, scripts, parsed functions,
 * item records) in which one index means one function, with Header.Count as their common length. A
 * script loaded from a stream stays unparsed until its first use; UseParsedFunction then parses it
 * outside the lock and stores the result if the script is still the same. Whoever gets a function
 * from that lookup holds a use of it and must end it. The plain change methods take no lock, and
 * the Locked ones wrap them in write access. The disk manager puts a refresh from the file before
 * its lookups and runs its changes through the storage, so that memory and file stay together.
 */
#include "engine/sql/statements/StoredFunctionManager.h"

#include <algorithm>

#include "engine/foundations/ByteCodec.h"
#include "engine/foundations/DataTypes.h"
#include "engine/foundations/EngineContainers.h"
#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/ReadWriteThreadSync.h"
#include "engine/foundations/StreamRoutines.h"
#include "engine/foundations/WideStringList.h"
#include "engine/foundations/ZDRException.h"
#include "engine/foundations/ZDRStreams.h"
#include "engine/sql/Expression.h"
#include "engine/sql/StoredFunction.h"
#include "engine/sql/statements/StoredFunctionDefinition.h"
#include "engine/values/SQLParams.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace {

// Bytes of one item in the stream: two doubles (8 + 8) and two 32-bit hashes (4 + 4). WriteParts
// and LoadFromStream both use the offsets 0, 8, 16 and 20 within it, so a change here has to be
// made in both and alters the stored form.
constexpr Integer ItemSize = 24;
// The parse error comes first, then the script; RaiseParseError passes its arguments in this
// order.
constexpr const char* SParseError = "Error parsing stored function: \r\n%s\r\nSQLScript: \r\n%s";
constexpr const char* SNotFound = "Error - cannot find function '%s'";

Integer CaseInsensitiveHash(const WideString& Text) { return static_cast<Integer>(NameHash(Text, true)); }
Integer CaseSensitiveHash(const WideString& Text) { return static_cast<Integer>(NameHash(Text, false)); }

// The functions this thread is parsing, so that a body calling its own
// function is refused instead of parsing itself without end.
struct TParsing {
  // Only compared, to tell managers apart: functions of the same name in two managers are not
  // taken for a recursion.
  const void* Manager;
  Integer NameHash;
};
// One list per thread, so another thread parsing the same function at the same moment does not
// look like a function calling itself.
thread_local std::vector<TParsing> ParsingNow;

// Marks a function as being parsed for the life of a scope. Nested parses end in reverse order, so
// removing the last entry takes away the mark's own one, also when the parse throws. Copying is
// barred because a copy would remove a second entry.
class TParsingMark {
public:
  TParsingMark(const void* Manager, Integer Hash) { ParsingNow.push_back({Manager, Hash}); }
  ~TParsingMark() { ParsingNow.pop_back(); }
  TParsingMark(const TParsingMark&) = delete;
  TParsingMark& operator=(const TParsingMark&) = delete;
  // Searches the whole list and not just its end, which also catches a detour: while f is parsed,
  // its body needs g, and g's body needs f again; the list then holds f and g, and f is found.
  static bool Has(const void* Manager, Integer Hash) {
    return std::any_of(ParsingNow.begin(), ParsingNow.end(),
                       [&](const TParsing& p) { return p.Manager == Manager && p.NameHash == Hash; });
  }
};

// A function whose script does not parse: Code with the parse error and
// the script.
[[noreturn]] void RaiseParseError(Integer Code, const WideString& ErrorText, const WideString& Script) {
  throw EZDRException::CreateFmt(Code, SParseError, ErrorText, Script);
}

// Entries may be null here, since a function that was loaded but not yet used has no parse.
void ReleaseAll(std::vector<TZDRStoredFunction*>& Functions) noexcept {
  for (TZDRStoredFunction*& f : Functions) TZDRStoredFunction::Release(f);
  Functions.clear();
}

}  // namespace

// ---- TZDRStoredFunctionManager -----------------------------------------------------

TZDRStoredFunctionManager::TZDRStoredFunctionManager(TZDRDatabaseData* DatabaseData)
    : DatabaseData(DatabaseData),
      Lock(std::make_unique<TZDRReadWriteThreadSyncByCriticalSections>(this)),
      Names(std::make_unique<TZDRObjectNameArray>()),
      Scripts(std::make_unique<TZDRObjectNameArray>()) {}

// The parsed functions are held as raw pointers, so they have to be released explicitly through
// Clear.
TZDRStoredFunctionManager::~TZDRStoredFunctionManager() {
  Clear();
  Header = TZDRStoredFunctionHeader{};
}

// Each call needs its own EndAccess, on error paths too; the methods below use the scoped
// TZDRSyncAccess instead.
void TZDRStoredFunctionManager::BeginAccess(bool Write) { TZDRReadWriteThreadSync::BeginAccess(*Lock, Write); }

void TZDRStoredFunctionManager::EndAccess() { Lock->Unlock(); }

// Leaves Header as it is. LoadFromStream relies on this when the header was filled beforehand;
// other callers have to set Header.Count to 0 themselves, or the next CheckCount fails.
void TZDRStoredFunctionManager::Clear() {
  ReleaseAll(Functions);
  Names->Clear();
  Scripts->Clear();
  Items.clear();
}

// Compares hashes that ignore case, so "Foo" and "FOO" lead to the same entry. Gives -1 for an
// unknown name. The index holds only as long as the caller's lock, because a drop moves later
// entries down.
Integer TZDRStoredFunctionManager::IndexOfName(const WideString& Name) const {
  const Integer hash = CaseInsensitiveHash(Name);
  for (size_t i = 0; i < Items.size(); ++i)
    if (Items[i].NameHash == hash) return static_cast<Integer>(i);
  return -1;
}

// Null means either an index out of range or a function whose script has not been parsed yet.
TZDRStoredFunction* TZDRStoredFunctionManager::ParsedFunction(Integer Index) const {
  if (Index < 0 || static_cast<size_t>(Index) >= Functions.size()) return nullptr;
  return Functions[static_cast<size_t>(Index)];
}

// Checks that the four lists are as long as the header says, before an index from one is used in
// another. The error code tells which list is off: with FirstCode 12081, names give 12081, scripts
// 12082, parsed functions 12083 and items 12084.
void TZDRStoredFunctionManager::CheckCount(Integer FirstCode) const {
  const Integer lengths[4] = {Names->GetCount(), Scripts->GetCount(), static_cast<Integer>(Functions.size()),
                              static_cast<Integer>(Items.size())};
  for (Integer k = 0; k < 4; ++k)
    if (lengths[k] != Header.Count)
      throw EZDRException::CreateFmt(FirstCode + k, "Error - invalid function count. FHeader.Count = %d, Count = %d",
                                     Header.Count, lengths[k]);
}

// Starts again at 0 after the highest 32-bit value, so two counters can be compared for being
// different but not for which is later.
void TZDRStoredFunctionManager::AdvanceChangeCounter() noexcept {
  Header.ChangeCounter = Header.ChangeCounter == 0xFFFFFFFFu ? 0 : Header.ChangeCounter + 1;
}

// Takes over Function only on success; after an exception the caller still owns it and the set is
// unchanged. The caller must hold write access.
void TZDRStoredFunctionManager::AddFunction(std::unique_ptr<TZDRStoredFunction>& Function, const WideString& Script) {
  CheckCount(12077);
  if (!Function) throw EZDRException(12077, SNilPointer);
  if (IndexOfName(Function->Name) >= 0)
    throw EZDRException::CreateFmt(12175, "Error - stored function '%s' already exists", Function->Name);
  TStoredFunctionItem item;
  item.Created = Now();
  item.Modified = item.Created;
  item.NameHash = CaseInsensitiveHash(Function->Name);
  item.ScriptHash = CaseSensitiveHash(Script);
  // Room is made before anything is changed, so that the two push_back calls further down cannot
  // fail for lack of memory once the name and script are in and the pointer has been released.
  Items.reserve(Items.size() + 1);
  Functions.reserve(Functions.size() + 1);
  Names->Add(Function->Name);
  try {
    Scripts->Add(Script);
  } catch (...) {
    // Takes the name out again, so that the lists keep the same length when the script could not
    // be added.
    Names->Delete(Names->GetCount() - 1);
    throw;
  }
  Functions.push_back(Function.release());
  Items.push_back(item);
  // Counted only after all four lists have grown, which is what the next CheckCount compares.
  ++Header.Count;
  AdvanceChangeCounter();
}

// Removes the same index from all four lists, so later functions move down by one together. An
// execution runs without the lock, so the function may still be in use here; that is why it is let
// go through Release and not deleted.
void TZDRStoredFunctionManager::DropFunction(const WideString& Name) {
  CheckCount(12081);
  const Integer i = IndexOfName(Name);
  if (i < 0) throw EZDRException::CreateFmt(12085, SNotFound, Name);
  TZDRStoredFunction::Release(Functions[static_cast<size_t>(i)]);
  Names->Delete(i);
  Scripts->Delete(i);
  Functions.erase(Functions.begin() + i);
  Items.erase(Items.begin() + i);
  --Header.Count;
  AdvanceChangeCounter();
}

void TZDRStoredFunctionManager::AlterFunction(TZDRLocalSession* Session, const WideString& Name,
                                              const WideString& Script) {
  CheckCount(12202);
  const Integer i = IndexOfName(Name);
  if (i < 0) throw EZDRException::CreateFmt(12206, SNotFound, Name);
  WideString errorText;
  // Parsed before the set is touched: a script with an error leaves the old script and the old
  // function in place.
  std::unique_ptr<TZDRStoredFunction> parsed = TZDRStoredFunctionDefinition::ParseScript(Session, Script, errorText);
  if (!parsed) RaiseParseError(12207, errorText, Script);
  // Stored before the old function is released; if this throws, the entry keeps its old parse and
  // the new one is freed by its unique_ptr.
  Scripts->Put(i, Script);
  TZDRStoredFunction::Release(Functions[static_cast<size_t>(i)]);
  Functions[static_cast<size_t>(i)] = parsed.release();
  // Created stays as it was; only the time of the last change moves.
  Items[static_cast<size_t>(i)].Modified = Now();
  Items[static_cast<size_t>(i)].ScriptHash = CaseInsensitiveHash(Script);
  AdvanceChangeCounter();
}

void TZDRStoredFunctionManager::RenameFunction(TZDRLocalSession*, const WideString& Name, const WideString& NewName) {
  CheckCount(12218);
  const Integer i = IndexOfName(Name);
  if (i < 0) throw EZDRException::CreateFmt(12222, SNotFound, Name);
  // A second function of the new name would make one of the two
  // unreachable: the name is refused as an add would refuse it.
  const Integer other = IndexOfName(NewName);
  // An index equal to i is the function itself, so a rename that changes only the case, such as
  // "total" to "Total", is accepted.
  if (other >= 0 && other != i)
    throw EZDRException::CreateFmt(12175, "Error - stored function '%s' already exists", NewName);
  Names->Put(i, NewName);
  Items[static_cast<size_t>(i)].NameHash = CaseInsensitiveHash(NewName);
  AdvanceChangeCounter();
}

// ---- the locked changes --------------------------------------------------------------

void TZDRStoredFunctionManager::ParseAndAdd(TZDRLocalSession* Session, const WideString& Script) {
  // Parses before LockedAddFunction takes write access, as a body may look up other functions,
  // which needs the lock. A name that is already taken therefore shows only after a successful
  // parse.
  WideString errorText;
  std::unique_ptr<TZDRStoredFunction> parsed = TZDRStoredFunctionDefinition::ParseScript(Session, Script, errorText);
  if (!parsed) RaiseParseError(12012, errorText, Script);
  LockedAddFunction(parsed, Script);
}

void TZDRStoredFunctionManager::LockedAddFunction(std::unique_ptr<TZDRStoredFunction>& Function,
                                                  const WideString& Script) {
  TZDRSyncAccess access(*Lock, true);
  AddFunction(Function, Script);
}

void TZDRStoredFunctionManager::ParseFunction(TZDRLocalSession* Session, TZDRLexer& Lexer, WideString& Script,
                                              std::unique_ptr<TZDRStoredFunction>& Function, const TToken& Token) {
  // Script is filled by the parser even when it fails, so the error can quote the text. A function
  // that comes back without its text is refused, because the set stores scripts and could not
  // parse it again after a load.
  WideString errorText;
  Function = TZDRStoredFunctionDefinition::ParseDefinition(true, Session, errorText, Script, Token, Lexer);
  if (!Function) RaiseParseError(12103, errorText, Script);
  if (Script.empty()) {
    // Copied first, since the message needs the name after the function is gone. Function is reset
    // so that the caller is not left with one that was refused.
    const WideString name = Function->Name;
    Function.reset();
    throw EZDRException::CreateFmt(
        12112, "Error parsing stored function '%s' - empty SQL script. Token.Text = '%s', line = %d, column = %d",
        name, Token.Text, Token.Line, Token.Column);
  }
}

void TZDRStoredFunctionManager::LockedDropFunction(TZDRLocalSession*, const WideString& Name) {
  TZDRSyncAccess access(*Lock, true);
  DropFunction(Name);
}

void TZDRStoredFunctionManager::LockedAlterFunction(TZDRLocalSession* Session, const WideString& Name,
                                                    const WideString& Script) {
  TZDRSyncAccess access(*Lock, true);
  AlterFunction(Session, Name, Script);
}

void TZDRStoredFunctionManager::LockedRenameFunction(TZDRLocalSession* Session, const WideString& Name,
                                                     const WideString& NewName) {
  TZDRSyncAccess access(*Lock, true);
  RenameFunction(Session, Name, NewName);
}

// ---- lookups -------------------------------------------------------------------------

TZDRStoredFunction* TZDRStoredFunctionManager::UseParsedFunction(const WideString& Name, TZDRLocalSession* Session) {
  // Returns the function with a use begun, which the caller must end with EndUse, or nullptr if
  // there is none of that name. It works in three steps: look up under read access, parse without
  // the lock, then look up again under write access.
  const Integer hash = CaseInsensitiveHash(Name);
  WideString script;
  {
    TZDRSyncAccess access(*Lock, false);
    const Integer i = IndexOfName(Name);
    if (i < 0) return nullptr;
    if (TZDRStoredFunction* parsed = Functions[static_cast<size_t>(i)]) {
      // Begun while the lock is still held, so no drop or alter can come between finding the
      // function and marking it as used.
      parsed->BeginUse();
      return parsed;
    }
    // A copy of the text, needed after the lock is given up: it is what gets parsed and what is
    // later compared with the set's script.
    script = Scripts->Get(i);
  }
  // Parsed without the lock: a body may look up other functions of the set,
  // and the lock has no upgrade from reading to writing.
  if (TParsingMark::Has(this, hash))
    throw EZDRException::CreateFmt(ZDRErrorStoredFunctionRecursion,
                                   "Error - stored function '%s' calls itself while it is parsed", Name);
  std::unique_ptr<TZDRStoredFunction> parsed;
  {
    // Covers the parse alone; the mark is gone before write access is requested below.
    TParsingMark mark(this, hash);
    WideString errorText;
    parsed = TZDRStoredFunctionDefinition::ParseScript(Session, script, errorText);
    if (!parsed) RaiseParseError(12086, errorText, script);
  }
  TZDRSyncAccess access(*Lock, true);
  // Look again: the set may have changed meanwhile. The parse is kept only
  // for the same script still unparsed; otherwise what the set holds now
  // wins (or the name is gone).
  const Integer i = IndexOfName(Name);
  if (i < 0) return nullptr;
  TZDRStoredFunction*& entry = Functions[static_cast<size_t>(i)];
  // Two threads may have parsed the same script side by side. The first to arrive stores its
  // parse; the second finds the entry filled, uses that one, and its own parse is freed on return.
  if (entry == nullptr) {
    if (Scripts->Get(i) != script) {
      // Altered meanwhile: that script is parsed at the next use.
      return nullptr;
    }
    entry = parsed.release();
  }
  entry->BeginUse();
  return entry;
}

// Returns false only for an unknown name; errors in parsing or running are thrown.
bool TZDRStoredFunctionManager::ExecuteFunction(TZDRLocalSession* Session, const WideString& Name,
                                                TZDRSQLParams* Params, TZDRVariant* Result) {
  TZDRStoredFunction* function = UseParsedFunction(Name, Session);
  if (function == nullptr) return false;
  // Ends the use on every way out, including an exception from Execute.
  struct TEnd {
    TZDRStoredFunction* F;
    ~TEnd() { F->EndUse(); }
  } end{function};
  // The call works on its own copy of the parameters, so arguments are not written into the parsed
  // function, which other calls may share. Arguments bind by position up to the shorter list: with
  // 3 entries in the copy and 2 arguments, the third keeps what the copy gave it, and surplus
  // arguments are ignored.
  std::unique_ptr<TZDRSQLParams> copy = function->CopyParams();
  if (copy && Params != nullptr) {
    const Integer n = std::min(copy->GetCount(), Params->GetCount());
    for (Integer i = 0; i < n; ++i) copy->GetItem(i)->Assign(*Params->GetItem(i), true);
  }
  function->Execute(Session, copy.get(), Result);
  return true;
}

// An unknown name gives an empty script and no error.
void TZDRStoredFunctionManager::GetFunctionScript(const WideString& Name, WideString& Script) {
  TZDRSyncAccess access(*Lock, false);
  CheckCount(12073);
  const Integer i = IndexOfName(Name);
  Script = i >= 0 ? Scripts->Get(i) : WideString();
}

TZDRStoredFunction* TZDRStoredFunctionManager::FindFunction(TZDRLocalSession* Session, TZDRLexer& Lexer,
                                                            std::unique_ptr<TZDRExpressions>& Arguments,
                                                            const TToken& Token, TZDRStoredFunction* Caller) {
  // Token is the possible function name. nullptr with empty Arguments tells the caller that no
  // such function was found. Otherwise the returned function is in use, and the caller must call
  // EndUse when done with it.
  Arguments.reset();
  TZDRStoredFunction* function = UseParsedFunction(Token.Text, Session);
  if (function == nullptr) return nullptr;
  try {
    Arguments = TZDRStoredFunctionDefinition::ParseCallArguments(Session, Lexer, *function, Token, Caller);
  } catch (...) {
    // The caller never receives the function in this case, so the use has to end here.
    function->EndUse();
    throw;
  }
  return function;
}

void TZDRStoredFunctionManager::GetFunctionNameLists(TZDRWideStringList* NameList, TZDRWideStringList* ScriptList,
                                                     bool Sorted) {
  // NameList is required, ScriptList is optional. Both are cleared only after the counts have been
  // checked.
  if (NameList == nullptr) throw EZDRException(12067, SNilPointer);
  TZDRSyncAccess access(*Lock, false);
  CheckCount(12069);
  NameList->Clear();
  if (ScriptList != nullptr) ScriptList->Clear();
  for (Integer i = 0; i < Header.Count; ++i) {
    NameList->Add(Names->Get(i));
    if (!Sorted && ScriptList != nullptr) ScriptList->Add(Scripts->Get(i));
  }
  if (!Sorted) return;
  NameList->Sort();
  if (ScriptList == nullptr) return;
  // Sorting moved the names but not the scripts, so each script is fetched by its name to keep the
  // pairs aligned: stored names b, a with scripts B, A become a, b with A, B.
  for (Integer k = 0; k < NameList->Count(); ++k) {
    const Integer i = IndexOfName(NameList->Get(k));
    if (i < 0) throw EZDRException::CreateFmt(12068, SNotFound, NameList->Get(k));
    ScriptList->Add(Scripts->Get(i));
  }
}

void TZDRStoredFunctionManager::GetFunctionNames(TStrings* NameList, TStrings* ScriptList, bool Sorted) {
  if (NameList == nullptr) throw EZDRException(12111, SNilPointer);
  // Gathered in wide lists first and converted afterwards; if gathering throws, the caller's lists
  // keep their content. The qualified call runs the base version, so the disk manager, which has
  // already refreshed, does not do it a second time.
  TZDRWideStringList names(0, 10, 100);
  TZDRWideStringList scripts(0, 10, 100);
  TZDRStoredFunctionManager::GetFunctionNameLists(&names, ScriptList != nullptr ? &scripts : nullptr, Sorted);
  NameList->Clear();
  for (Integer i = 0; i < names.Count(); ++i) NameList->Add(WideToAnsi(names.Get(i)));
  if (ScriptList == nullptr) return;
  ScriptList->Clear();
  for (Integer i = 0; i < scripts.Count(); ++i) ScriptList->Add(WideToAnsi(scripts.Get(i)));
}

void TZDRStoredFunctionManager::GetAllScripts(WideString& Text) {
  TZDRSyncAccess access(*Lock, false);
  CheckCount(12134);
  Text.clear();
  for (Integer i = 0; i < Header.Count; ++i) {
    // The line break goes between scripts, not after the last one.
    if (i > 0) Text += u"\r\n";
    Text += Scripts->Get(i);
  }
}

// ---- the stream form -------------------------------------------------------------------

void TZDRStoredFunctionManager::WriteParts(TStream& Stream, bool WithHeader, Integer HeaderCode, Integer ItemsCode,
                                           Integer NamesCode, Integer ScriptsCode) {
  // The order is header, items, names, scripts, and LoadFromStream reads it the same way. With two
  // functions and a header, the items take bytes 8 to 55 and the names start at 56. The caller
  // supplies the error codes, so a failure shows which part and which kind of save it came from.
  // Takes no lock.
  if (WithHeader) {
    Byte header[8];
    PutInt32(header, Header.Count);
    PutCardinal(header + 4, Header.ChangeCounter);
    WriteStreamBuffer(header, 8, Stream, HeaderCode);
  }
  if (!Items.empty()) {
    std::vector<Byte> items(Items.size() * ItemSize);
    for (size_t i = 0; i < Items.size(); ++i) {
      Byte* at = items.data() + i * ItemSize;
      PutDouble(at, Items[i].Created);
      PutDouble(at + 8, Items[i].Modified);
      PutInt32(at + 16, Items[i].NameHash);
      PutInt32(at + 20, Items[i].ScriptHash);
    }
    WriteStreamBuffer(items.data(), static_cast<Integer>(items.size()), Stream, ItemsCode);
  }
  const auto block = [&](TZDRObjectNameArray& list, Integer code) {
    try {
      list.SaveToStream(Stream, false);
    } catch (const EZDRException& e) {
      // Keeps the message but replaces the code with the one for this block.
      throw EZDRException(code, e.Message());
    }
  };
  block(*Names, NamesCode);
  block(*Scripts, ScriptsCode);
}

void TZDRStoredFunctionManager::SaveToStream(TStream& Stream) {
  TZDRSyncAccess access(*Lock, false);
  WriteParts(Stream, true, 12017, 12018, 12019, 12020);
}

void TZDRStoredFunctionManager::SaveToMemoryStream(TStream& Stream, bool SkipHeader) {
  // Takes no lock, unlike SaveToStream. The stream gets its full size before writing starts at
  // position 0; the two calls with true are made for the lengths they return.
  const Int64 size = static_cast<Int64>(Items.size()) * ItemSize + Names->SaveToStream(Stream, true) +
                     Scripts->SaveToStream(Stream, true) + 8;
  Stream.SetSize(size);
  Stream.SetPosition(0);
  WriteParts(Stream, !SkipHeader, 11991, 11992, 11994, 11995);
}

void TZDRStoredFunctionManager::LoadFromStream(TStream& Stream) {
  TZDRSyncAccess access(*Lock, true);
  LoadFromStream(Stream, false);
}

void TZDRStoredFunctionManager::LoadFromStream(TStream& Stream, bool SkipHeader) {
  // The caller must hold write access. With SkipHeader, Header must already hold the count of what
  // follows. Existing parses are set aside with their hashes, so that functions that did not
  // change need not be parsed again.
  std::vector<TZDRStoredFunction*> oldFunctions;
  std::vector<Integer> oldNameHashes;
  std::vector<Integer> oldScriptHashes;
  for (size_t i = 0; i < Functions.size(); ++i) {
    if (Functions[i] == nullptr) continue;
    oldFunctions.push_back(Functions[i]);
    oldNameHashes.push_back(i < Items.size() ? Items[i].NameHash : 0);
    oldScriptHashes.push_back(i < Items.size() ? Items[i].ScriptHash : 0);
    // Moved to the local list, which now answers for releasing it.
    Functions[i] = nullptr;
  }
  Functions.clear();
  Clear();
  try {
    if (!SkipHeader) {
      Byte header[8];
      ReadStreamBuffer(header, 8, Stream, 12013);
      Header.Count = GetInt32(header);
      Header.ChangeCounter = GetCardinal(header + 4);
    }
    const Int64 left = Stream.Size() - Stream.Position();
    // Checked before memory is reserved for the count. With 100 bytes left, 4 items (96 bytes)
    // pass and 5 items (120 bytes) are refused. The product is formed in 64 bits, so a huge count
    // cannot overflow and slip through.
    if (Header.Count < 0 || static_cast<Int64>(Header.Count) * ItemSize > left)
      throw EZDRException::CreateFmt(12014, "Error loading stored functions: \r\n%s",
                                     AnsiString("invalid function count ") + IntToStr(Header.Count));
    if (Header.Count == 0 && left <= 0) return;  // an empty set's file holds nothing
    Items.resize(static_cast<size_t>(Header.Count));
    if (Header.Count > 0) {
      std::vector<Byte> items(Items.size() * ItemSize);
      ReadStreamBuffer(items.data(), static_cast<Integer>(items.size()), Stream, 12014);
      for (size_t i = 0; i < Items.size(); ++i) {
        const Byte* at = items.data() + i * ItemSize;
        Items[i] = {GetDouble(at), GetDouble(at + 8), GetInt32(at + 16), GetInt32(at + 20)};
      }
    }
    const auto block = [&](TZDRObjectNameArray& list, Integer code) {
      try {
        list.LoadFromStream(Stream);
      } catch (const EZDRException& e) {
        throw EZDRException::CreateFmt(code, "Error loading stored functions: \r\n%s", e.Message());
      }
    };
    block(*Names, 12015);
    block(*Scripts, 12016);
    if (Names->GetCount() != Header.Count || Scripts->GetCount() != Header.Count)
      throw EZDRException::CreateFmt(12015, "Error loading stored functions: \r\n%s",
                                     AnsiString("Error - invalid function count. FHeader.Count = ") +
                                         IntToStr(Header.Count) + ", Count = " + IntToStr(Names->GetCount()));
    // Starts with every function unparsed; a null entry is parsed at its first use.
    Functions.assign(Items.size(), nullptr);
    for (size_t i = 0; i < Items.size(); ++i) {
      // Matches old parses to the loaded items. If f was parsed before and both of its hashes are
      // the same, its parse moves to f's new index, wherever that is; if only the name hash
      // matches, the script has changed and the old parse is released.
      for (size_t k = 0; k < oldFunctions.size(); ++k) {
        if (oldFunctions[k] == nullptr || oldNameHashes[k] != Items[i].NameHash) continue;
        if (oldScriptHashes[k] == Items[i].ScriptHash)
          Functions[i] = oldFunctions[k];
        else
          TZDRStoredFunction::Release(oldFunctions[k]);
        // Handed over or released just now; clearing the slot keeps the parse from being given to
        // a second item or released twice.
        oldFunctions[k] = nullptr;
        break;
      }
    }
    // What is left belongs to names the loaded set no longer has.
    ReleaseAll(oldFunctions);
  } catch (...) {
    ReleaseAll(oldFunctions);
    Clear();
    // Clear leaves the header alone; without this the empty lists would fail the next CheckCount.
    Header.Count = 0;
    throw;
  }
}

// ---- TZDRDiskStoredFunctionManager -------------------------------------------------

TZDRDiskStoredFunctionManager::TZDRDiskStoredFunctionManager(TZDRDatabaseData* DatabaseData,
                                                             TZDRDiskPageManager* PageManager, Integer FileRef)
    : TZDRStoredFunctionManager(DatabaseData),
      Storage(std::make_unique<TZDRStoredFunctionStorage>(PageManager, FileRef, false)) {}

TZDRDiskStoredFunctionManager::~TZDRDiskStoredFunctionManager() = default;

void TZDRDiskStoredFunctionManager::Refresh(bool LockFile, bool LockManager) {
  // SkipHeader is true because the storage works on Header directly, so the stream holds only the
  // parts after it.
  const auto load = [this](TZDRMemoryStream& Stream) { LoadFromStream(Stream, true); };
  // Without LockManager, the caller answers for the lock and for cleaning up after a failed load.
  if (!LockManager) {
    Storage->Refresh(Header, LockFile, load);
    return;
  }
  TZDRSyncAccess access(*Lock, true);
  try {
    Storage->Refresh(Header, LockFile, load);
  } catch (...) {
    // What was read may be half in: the next use reads the file again.
    Clear();
    // Makes the count agree with the lists that were just emptied.
    Header.Count = 0;
    Storage->MarkStale();
    throw;
  }
}

void TZDRDiskStoredFunctionManager::Save() {
  // Takes no manager lock; the caller has to hold it while the lists are written.
  Storage->Save(Header, [this](TZDRMemoryStream& Stream) { SaveToMemoryStream(Stream, true); });
}

// Hands the storage three steps: loading the set, the change itself and saving the set. Code is
// passed on to the storage. The manager's lock is not taken here, so callers need write access
// already.
template <class TBody>
void TZDRDiskStoredFunctionManager::Change(Integer Code, TBody&& Body) {
  // The base operations change nothing when they refuse; once one has
  // changed the set, a failed save leaves memory ahead of the file.
  bool changed = false;
  try {
    Storage->Change(
        Code, Header, [this](TZDRMemoryStream& Stream) { LoadFromStream(Stream, true); },
        [&] {
          Body();
          // Set only after Body returns. A refusal, such as 12175 for a name already taken, leaves
          // it false, and the set in memory is kept.
          changed = true;
        },
        [this](TZDRMemoryStream& Stream) { SaveToMemoryStream(Stream, true); });
  } catch (...) {
    // Drop what the file does not hold; the next use reads the file again
    // (also when the file's set is empty, which a refresh would not load).
    if (changed) {
      Clear();
      Header.Count = 0;
    }
    Storage->MarkStale();
    throw;
  }
}

void TZDRDiskStoredFunctionManager::AddFunction(std::unique_ptr<TZDRStoredFunction>& Function,
                                                const WideString& Script) {
  // The base class is named explicitly, here and in the three changes below; a plain call would
  // reach this method again and never end.
  Change(12301, [&] { TZDRStoredFunctionManager::AddFunction(Function, Script); });
}

void TZDRDiskStoredFunctionManager::DropFunction(const WideString& Name) {
  Change(12302, [&] { TZDRStoredFunctionManager::DropFunction(Name); });
}

void TZDRDiskStoredFunctionManager::AlterFunction(TZDRLocalSession* Session, const WideString& Name,
                                                  const WideString& Script) {
  Change(12303, [&] { TZDRStoredFunctionManager::AlterFunction(Session, Name, Script); });
}

void TZDRDiskStoredFunctionManager::RenameFunction(TZDRLocalSession* Session, const WideString& Name,
                                                   const WideString& NewName) {
  Change(12304, [&] { TZDRStoredFunctionManager::RenameFunction(Session, Name, NewName); });
}

bool TZDRDiskStoredFunctionManager::ExecuteFunction(TZDRLocalSession* Session, const WideString& Name,
                                                    TZDRSQLParams* Params, TZDRVariant* Result) {
  // Comes before the base call, because Refresh takes write access itself and the base method then
  // asks for read access; the lock cannot go from reading to writing.
  Refresh(true, true);
  return TZDRStoredFunctionManager::ExecuteFunction(Session, Name, Params, Result);
}

void TZDRDiskStoredFunctionManager::GetFunctionScript(const WideString& Name, WideString& Script) {
  Refresh(true, true);
  TZDRStoredFunctionManager::GetFunctionScript(Name, Script);
}

TZDRStoredFunction* TZDRDiskStoredFunctionManager::FindFunction(TZDRLocalSession* Session, TZDRLexer& Lexer,
                                                                std::unique_ptr<TZDRExpressions>& Arguments,
                                                                const TToken& Token, TZDRStoredFunction* Caller) {
  // Refreshed before the name is looked up, so a function that has newly come into the file can be
  // found.
  Refresh(true, true);
  return TZDRStoredFunctionManager::FindFunction(Session, Lexer, Arguments, Token, Caller);
}

void TZDRDiskStoredFunctionManager::GetFunctionNames(TStrings* NameList, TStrings* ScriptList, bool Sorted) {
  // One refresh serves the whole call, since the base method gathers its lists without coming back
  // to this class.
  Refresh(true, true);
  TZDRStoredFunctionManager::GetFunctionNames(NameList, ScriptList, Sorted);
}

void TZDRDiskStoredFunctionManager::GetFunctionNameLists(TZDRWideStringList* NameList,
                                                         TZDRWideStringList* ScriptList, bool Sorted) {
  Refresh(true, true);
  TZDRStoredFunctionManager::GetFunctionNameLists(NameList, ScriptList, Sorted);
}

void TZDRDiskStoredFunctionManager::GetAllScripts(WideString& Text) {
  Refresh(true, true);
  TZDRStoredFunctionManager::GetAllScripts(Text);
}
