// What the item command tests put around the data module: editor windows,
// a message window and a print preview that record what they are given,
// and a rich-text view whose selection and items the test sets.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "CommandFakes.h"
#include "datamodule/PrintPreviewHost.h"
#include "datamodule/RichViewTarget.h"
#include "datamodule/SectionWindows.h"
#include "platform/mime/IdMessage.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Unicode.h"

// The bytes of a stream from its start.
inline std::string StreamBytes(TStream& Stream) {
  // The size is taken first and the position then set to 0, so it does not matter where the writer
  // left the stream. An empty stream skips the read, and afterwards the position is at the end.
  std::string bytes(static_cast<std::size_t>(Stream.GetSize()), '\0');
  Stream.SetPosition(0);
  if (!bytes.empty()) Stream.ReadBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
  return bytes;
}

// Values handed over are kept in public fields for the test to compare, while steps such as
// loading the body or showing the window go into the shared log, where their order can be checked
// against other calls.
class TRecordingMailWindow : public TMailMessageWindow {
public:
  explicit TRecordingMailWindow(TCallLog& Log) : FLog(Log) {}
  void SetCaption(const WideString& Value) override { Caption = Value; }
  // The same message object is returned on each call, so what a command fills in stays there for
  // the test to look at.
  TIdMessage& Message() override { return FMessage; }
  void SetEditedMail(Integer Id, Integer Folder) override {
    MailId = Id;
    FolderId = Folder;
  }
  void SetFields(const WideString& AFrom, const WideString& ATo, const WideString& ASubject, const WideString& ACC,
                 const WideString& ABCC) override {
    From = AFrom;
    To = ATo;
    Subject = ASubject;
    CC = ACC;
    BCC = ABCC;
  }
  void LoadMessageBody() override { FLog.push_back("mail body"); }
  void SetReadOnly() override { ReadOnly = true; }
  void RefreshAttachmentList() override { FLog.push_back("mail attachments"); }
  void RefreshHeaderList() override { FLog.push_back("mail headers"); }
  void SetDraftTemplate() override { FLog.push_back("mail draft template"); }
  void InsertNewMailTemplate() override { FLog.push_back("mail new template"); }
  bool RichFormat() override { return Rich; }
  // Rich and plain content both end up in Content, so the later call replaces the earlier one.
  // Rich content is kept as raw bytes, plain text as UTF-8.
  void LoadRichContent(TStream& Stream) override { Content = StreamBytes(Stream); }
  void LoadPlainContent(const WideString& Text) override { Content = UTF8Encode(Text); }
  void ShowModeless() override { FLog.push_back("mail shown"); }
  void FocusEditor() override { FLog.push_back("mail focus"); }
  void ForceForeground() override { FLog.push_back("mail foreground"); }

  WideString Caption, From, To, Subject, CC, BCC;
  // -9 stays until SetEditedMail is called, which lets a test see that the call never came.
  Integer MailId = -9, FolderId = -9;
  bool ReadOnly = false;
  bool Rich = true;
  std::string Content;

private:
  TCallLog& FLog;
  TIdMessage FMessage;
};

// The print protocol as the reports section runs it, recorded: the mode,
// then what the fill step put into the preview.
class TRecordingPrintHost : public TPrintPreviewHost {
public:
  explicit TRecordingPrintHost(TCallLog& Log) : FLog(Log) {}
  void AddTreeAsTable(TVirtualStringTree*) override { FLog.push_back("preview table"); }
  void AddRichView(TCustomRichView* Source, bool SelectionOnly) override {
    // A missing source is logged instead of being followed, so a null view with SelectionOnly
    // gives "preview rich view (none) selection".
    FLog.push_back(std::string("preview rich view") + (Source != nullptr ? "" : " (none)") +
                   (SelectionOnly ? " selection" : ""));
  }
  void PreviewControlImage(TControl*) override { FLog.push_back("preview picture"); }
  // The bitmap is passed with its ownership, so it is freed once the call is over; only the fact
  // that one came is kept.
  void AddPicture(std::unique_ptr<TBitmap>) override { FLog.push_back("preview one picture"); }

private:
  TCallLog& FLog;
};

// Registers a print protocol that records into Log for the test's life.
class TRecordingPrintRunner {
public:
  explicit TRecordingPrintRunner(TCallLog& Log) : FHost(Log) {
    // The registered function holds this object and Log by reference, so both must stay in place
    // until the destructor takes the function out again.
    SetPrintPreviewRunner([this, &Log](Tdm&, TComponent*, Integer Mode, const TPrintFillStep& Fill) {
      // The mode is logged before the fill step runs, so it comes ahead of the preview entries
      // that step causes.
      Log.push_back("print mode " + Num(Mode));
      Fill(FHost);
    });
  }
  // Without this, a print command in a later test would call into a destroyed host.
  ~TRecordingPrintRunner() { SetPrintPreviewRunner(nullptr); }

private:
  TRecordingPrintHost FHost;
};

// Stands for an open editor, known by its kind and item id. Raised counts how often it was brought
// to the front, which tells reuse of an editor from opening another.
class TEditorFake : public TItemEditorWindow {
public:
  TEditorFake(TItemEditorKind Kind, Integer Id) : FKind(Kind), FId(Id) {}
  TItemEditorKind EditorKind() const override { return FKind; }
  Integer EditedId() const override { return FId; }
  void BringToFront() override { ++Raised; }
  Integer Raised = 0;

private:
  TItemEditorKind FKind;
  Integer FId;
};

// The command windows with the editors, the message window and the print
// preview; each can be made missing.
class TItemCommandWindows : public TLoggedCommandWindows {
public:
  std::vector<TItemEditorWindow*> ItemEditors() override {
    std::vector<TItemEditorWindow*> open;
    // The pointers are only lent: Editors owns the fakes. They stay valid when that vector grows,
    // since only the owning pointers move.
    for (const auto& editor : Editors) open.push_back(editor.get());
    return open;
  }
  bool OpenEditor(const TEditorRequest& Request) override {
    // A refused request is not recorded, so Requests lists only the editors that were opened.
    if (!HasEditors) return false;
    Requests.push_back(Request);
    // The new editor is in the next ItemEditors list, so a second command for the same item can
    // find it open.
    Editors.push_back(std::make_unique<TEditorFake>(Request.Kind, Request.Id));
    return true;
  }
  TMailMessageWindow* CreateMailMessageWindow() override {
    if (!HasMailWindow) return nullptr;
    MailWindows.push_back(std::make_unique<TRecordingMailWindow>(Log));
    // RichMail is copied when the window is made; changing it later does not affect windows that
    // already exist.
    MailWindows.back()->Rich = RichMail;
    return MailWindows.back().get();
  }
  bool ShowDocumentStatistics(TObject*) override {
    Log.push_back("statistics");
    return true;
  }
  bool SearchDatabaseFor(const WideString& Words) override {
    Log.push_back("search for " + UTF8Encode(Words));
    return true;
  }
  bool ShowImportExportStep(Integer Step, const WideString& File) override {
    Log.push_back("wizard " + Num(Step) + " " + UTF8Encode(File));
    return true;
  }

  bool HasEditors = true;
  bool HasMailWindow = true;
  bool RichMail = true;
  std::vector<TEditorRequest> Requests;
  std::vector<std::unique_ptr<TEditorFake>> Editors;
  std::vector<std::unique_ptr<TRecordingMailWindow>> MailWindows;
};

// A rich-text view whose selection and the item under the click the test
// sets; what it is asked to write goes into Log.
class TFakeRichView : public TComponent, public TRichViewTarget {
public:
  explicit TFakeRichView(TCallLog& Log) : TComponent(nullptr), FLog(Log) {}
  bool SelectionExists() override { return !Selection.empty(); }
  WideString GetSelText() override { return Selection; }
  bool ItemAtScreenPoint(Integer, Integer, TRichViewItemAt& Item) override {
    // Item is left untouched when nothing is under the point.
    if (!HasItem) return false;
    Item = ItemAt;
    return true;
  }
  void CopyDef() override { FLog.push_back("view copy"); }
  void SelectAll() override { FLog.push_back("view select all"); }
  void SaveRVF(TStream& Stream, bool SelectionOnly) override {
    // The prefix marks which call produced the bytes; this is not real RVF. A selection of "abc"
    // is written as "rvf:abc".
    const std::string bytes = SelectionOnly ? "rvf:" + UTF8Encode(Selection) : "rvf:" + UTF8Encode(Whole);
    Stream.WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
  }
  WideString PlainText(bool SelectionOnly) override { return SelectionOnly ? Selection : Whole; }
  AnsiString RTFText() override { return "{\\rtf1 }"; }
  Integer ViewWidth() override { return 300; }
  Integer BackgroundColor() override { return 0xFFFFFF; }
  bool SaveRVFFile(const WideString& File) override { return Written("rvf", File); }
  bool SaveRTFFile(const WideString& File) override { return Written("rtf", File); }
  bool SaveTextFile(const WideString& File, Integer Width, bool Unicode) override {
    // The width becomes part of the logged kind, so a Unicode file of width 80 is logged as "write
    // unicode80" and the file name.
    return Written(std::string(Unicode ? "unicode" : "text") + Num(Width), File);
  }
  bool SaveHTMLFile(const WideString& File, bool WithCSS) override { return Written(WithCSS ? "css" : "html", File); }
  void LoadXML(TStream&) override {
    // Throws before logging, so a failed load leaves no "view xml" entry.
    if (FailXML) throw std::runtime_error("not rich-text XML");
    FLog.push_back("view xml");
  }

  WideString Selection;
  WideString Whole = u"the whole text";
  bool HasItem = false;
  TRichViewItemAt ItemAt;
  bool FailXML = false;
  bool WritesFail = false;

private:
  bool Written(const std::string& Kind, const WideString& File) {
    // Logged before the result is given, so a write that is set to fail still shows its kind and
    // file name.
    FLog.push_back("write " + Kind + " " + UTF8Encode(File));
    return !WritesFail;
  }
  TCallLog& FLog;
};
