// A data module on a copy of the build's template with its full-text index
// open, and rows of the indexed sections added through the table objects and
// indexed as their savers index them.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "datamodule/FullTextIndex.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/db/Params.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "tests/datamodule/DataModuleTestSupport.h"

class TFullSearchData {
public:
  ~TFullSearchData() {
    if (Under.Dm.VxOrg().GetConnected()) Under.Dm.CloseDatabase();
    TDataModuleHooks& hooks = Under.Dm.Hooks;
    hooks.OpenFullTextIndex = nullptr;
    hooks.FullTextIndexDatabase = nullptr;
    hooks.SetFullTextLexiconActive = nullptr;
    hooks.MarkTableChanged = nullptr;
    hooks.IndexRecordText = nullptr;
    hooks.DeleteRecordPostings = nullptr;
    hooks.RebuildFullTextIndex = nullptr;
    hooks.UpdateFullTextIndex = nullptr;
  }
  // Opens the copy with its index; false (and a skip) without a template.
  bool Open(const std::string& Name) {
    if (DefaultsTemplate().empty()) return false;
    File = Under.CopyOfTemplate(Name);
    Index.Install();
    if (!Under.Dm.OpenDatabaseFile(File)) return false;
    if (!Index.Connected() && !Index.OpenFullTextIndex()) return false;
    Index.SetLexiconActive(true);
    Under.SignInAsAdministrator();
    return true;
  }
  void Reopen() {
    Under.Dm.CloseDatabase();
    ASSERT_TRUE(Under.Dm.OpenDatabaseFile(File));
    if (!Index.Connected()) ASSERT_TRUE(Index.OpenFullTextIndex());
    Index.SetLexiconActive(true);
    Under.SignInAsAdministrator();
  }

  // A row of Table with the columns given, posted; then indexed unless
  // Indexed is false. Gives its id.
  Integer Add(const char* Table, const std::map<std::string, WideString>& Texts,
              const std::map<std::string, Integer>& Numbers = {}, bool Indexed = true) {
    TPlixDBTable& table = Under.Dm.Table(Table);
    table.SetActive(true);
    table.Append();
    for (const auto& [name, value] : Numbers) table.SetInteger(name, value);
    for (const auto& [name, value] : Texts) table.SetWideString(name, value);
    table.Post();
    const Integer id = table.GetInteger("id");
    if (Indexed) Index.IndexRecordText(Table, id, false);
    return id;
  }
  // A stored body (bytes) in a blob column of a new row of Table.
  Integer AddBody(const char* Table, const char* Column, const std::string& Bytes,
                  const std::map<std::string, Integer>& Numbers = {}) {
    TPlixDBTable& table = Under.Dm.Table(Table);
    table.SetActive(true);
    table.Append();
    for (const auto& [name, value] : Numbers) table.SetInteger(name, value);
    {
      auto stream = table.CreateBlobStream(Column, TPlixDBTable::bsWrite);
      stream->WriteBuffer(Bytes.data(), static_cast<Integer>(Bytes.size()));
    }
    table.Post();
    return table.GetInteger("id");
  }
  // A document (a Folders row of type 202) with its stored body, indexed.
  Integer AddDocument(const WideString& Name, const std::string& Body) {
    const Integer id = Add("Folders", {{"Name", Name}}, {{"FolderType", 202}, {"ParentId", 0}}, false);
    AddBody("NoteProperties", "DocumentBody", Body, {{"NoteId", id}});
    Index.IndexRecordText("NoteProperties", id, false);
    return id;
  }
  // A message in the inbox with its raw text, indexed.
  Integer AddMessage(const WideString& Subject, const std::string& Raw, std::map<std::string, Integer> Numbers = {}) {
    const Integer body = AddBody("EmailBody", "Body", Raw);
    Numbers.emplace("FolderId", Under.Dm.GetTopFolderId(1310));
    Numbers["BodyId"] = body;
    return Add("EmailList", {{"Subject", Subject}}, Numbers);
  }
  Integer AddTask(const WideString& Subject, const WideString& Notes = WideString()) {
    return Add("TaskEvents", {{"Subject", Subject}, {"Notes", Notes}}, {{"FolderId", Under.Dm.GetTopFolderId(300)}});
  }
  // Postings written straight into the index, in one transaction: word
  // Word of the lexicon for each record id of the table code, at positions
  // counted from FirstPosition.
  void Post(Integer Code, const std::vector<Integer>& RecordIds, const WideString& Word, Integer FirstPosition = 0) {
    const Integer word = Index.GetLexiconWordId(Word);
    ASSERT_GE(word, 0);
    TPlixDB& db = *Index.Database();
    RunInOneTransaction(db, [&] {
      TPlixDBQuery insert(&db);
      insert.SetDatabaseName(db.DatabaseName());
      insert.GetSQL().SetText(AnsiToWide("INSERT INTO FTBase_" + std::to_string(Word.size()) +
                                         " (OwnerTableid, OwnerRecId, WordId, WrdPosition) VALUES (:t,:r,:w,:p)"));
      Integer position = FirstPosition;
      for (Integer id : RecordIds) {
        insert.ParamByName("t")->SetAsInteger(Code);
        insert.ParamByName("r")->SetAsInteger(id);
        insert.ParamByName("w")->SetAsInteger(word);
        insert.ParamByName("p")->SetAsInteger(position++);
        insert.ExecSQL();
      }
    });
  }

  TDataModuleUnderTest Under;
  TFullTextIndex Index{Under.Dm};
  WideString File;
};
