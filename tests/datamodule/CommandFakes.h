// What the command tests put around the data module: link services and
// command windows that record every call as a line of text, a home window
// that records its panel, and a section window with a real folder tree.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TreeHost.h"
#include "datamodule/LinkDispatcher.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"

using TCallLog = std::vector<std::string>;

// Numbers appear in decimal in the log, which is the form the expected lines have to use.
inline std::string Num(Integer Value) { return std::to_string(Value); }

// Writes into its owner's log instead of one of its own, so calls to the home window and to the
// link services appear in one sequence.
class TLoggedHome : public THomeWindow {
public:
  explicit TLoggedHome(TCallLog& Log) : FLog(Log) {}
  void HideSectionAccessPanel() override { FLog.push_back("hide access panel"); }
  void PostMessage(Cardinal Msg) override { FLog.push_back("post home " + Num(static_cast<Integer>(Msg))); }
  void RepaintSectionHeader() override { FLog.push_back("repaint home header"); }

private:
  // Only a reference, so the log has to outlive this object.
  TCallLog& FLog;
};

// Commands are logged as one line of text each. Questions get a fixed answer or a value the test
// sets, mostly without a log line, so the expected logs list only what the data module does.
class TLoggedLinkServices : public TLinkServices {
public:
  void PopupThemeMenu() override { Log.push_back("theme menu"); }
  void RunCommand(const AnsiString& ActionName) override { Log.push_back("run " + ActionName); }
  void CustomizeHomePage() override { Log.push_back("customize home"); }
  void OpenRecentDatabase(const WideString& FileName) override { Log.push_back("open db " + UTF8Encode(FileName)); }
  void RebuildHomePage() override { Log.push_back("rebuild home"); }
  void OpenJotletFile(const WideString& FileName) override { Log.push_back("jotlet " + UTF8Encode(FileName)); }
  void SwitchToSection(Integer Section) override { Log.push_back("section " + Num(Section)); }
  void ShowHelpTopic(const AnsiString& Topic) override { Log.push_back("help " + Topic); }
  bool SectionWindowExists(Integer) override { return true; }
  // Reports the folder as found, so the caller goes on to whatever follows a successful selection.
  bool SelectFolderNode(Integer Section, Integer FolderId) override {
    Log.push_back("folder " + Num(Section) + " " + Num(FolderId));
    return true;
  }
  void SelectListItem(Integer Section, Integer ItemId) override {
    Log.push_back("item " + Num(Section) + " " + Num(ItemId));
  }
  void FocusSectionList(Integer Section) override { Log.push_back("focus list " + Num(Section)); }
  // The cast drops the time of day, so a date and time of 45000.75 is logged as 45000. The last
  // argument leaves no trace.
  void ShowCalendarEvent(TDateTime Date, Integer EventId, bool) override {
    Log.push_back("event " + Num(static_cast<Integer>(Date)) + " " + Num(EventId));
  }
  void ShowJournalDate(TDateTime Date) override { Log.push_back("journal date " + Num(static_cast<Integer>(Date))); }
  void GoToDocumentAnchor(const WideString& Anchor) override { Log.push_back("anchor " + UTF8Encode(Anchor)); }
  void RunDocumentQuickSearch(const WideString& Text) override { Log.push_back("search " + UTF8Encode(Text)); }
  void DialPhoneNumber(const AnsiString& Number) override { Log.push_back("dial " + Number); }
  void ComposeNewMail(const AnsiString& Address) override { Log.push_back("mail to " + Address); }
  void OpenURLInBrowserWindow(const AnsiString& URL, Integer Target) override {
    Log.push_back("browser " + Num(Target) + " " + URL);
  }
  bool IsEmailAddressText(const AnsiString&) override { return false; }
  THomeWindow* HomeWindow() override { return &Home; }
  Integer CurrentJournalEntryId() override { return JournalEntry; }
  Integer CurrentCalendarEventId() override { return CalendarEvent; }
  // Gives no list at all, so callers have to accept null. The request is logged only on demand,
  // because otherwise it would show up in the expected logs of tests that do not care about it.
  TBaseVirtualTree* SectionLinksList(Integer Section) override {
    if (LogLinksLists) Log.push_back("links list " + Num(Section));
    return nullptr;
  }

  TCallLog Log;
  // Bound to the log declared above it, so the log is built first and destroyed last.
  TLoggedHome Home{Log};
  // These two start at -1 rather than 0, and a test that needs a current item or none sets them
  // itself.
  Integer JournalEntry = -1;
  Integer CalendarEvent = -1;
  // Whether the refresh of the open links lists shows in the log.
  bool LogLinksLists = false;
};

class TLoggedToolWindow : public TToolWindow {
public:
  TLoggedToolWindow(TCallLog& Log, std::string Name) : FLog(Log), FName(std::move(Name)) {}
  void Show() override { FLog.push_back("show " + FName); }
  // Kept apart from the log, so the show lines stay the same whatever the hint setting. There is
  // one entry per call.
  void SetShowHints(bool Value) override { Hints.push_back(Value); }
  std::vector<bool> Hints;

private:
  TCallLog& FLog;
  std::string FName;
};

// Prompt result, source kind, source id and target kind, in this order: a result of 1 from kind 3,
// id 5, to kind 2 gives "1 3 5 2".
inline std::string LinkText(const TPendingLink& Link) {
  return Num(Link.PromptResult) + " " + Num(Link.SourceKind) + " " + Num(Link.SourceId) + " " +
         Num(Link.TargetKind);
}

// Stands in for the windows and dialogs commands open. It opens none, logs the request and returns
// at once with the answer the test has chosen.
class TLoggedCommandWindows : public TCommandWindows {
public:
  std::vector<TItemEditorWindow*> ItemEditors() override { return {}; }
  void OpenItemEditor(TItemEditorKind Kind, Integer Id, const bool*) override {
    Log.push_back("editor " + Num(Kind) + " " + Num(Id));
  }
  void OpenNewTaskEditor() override { Log.push_back("new task editor"); }
  // Returns false and leaves the caller's variable untouched.
  bool VaultHidesPasswords(bool&) override { return false; }
  void CloseMiniBar() override { Log.push_back("close minibar"); }
  void ShowImportExportWizard(Integer Step, const WideString&) override { Log.push_back("wizard " + Num(Step)); }
  void ShowSearchWindow() override { Log.push_back("search window"); }
  void ShowTaxRatesDialog(bool) override { Log.push_back("tax rates"); }
  void ShowCustomHomePageDialog() override { Log.push_back("home page dialog"); }
  WideString ShowScratchpad() override { return WideString(); }

  TToolWindow* CreateToolWindow(TToolWindowKind Kind) override {
    // Indexed by the kind's value, so the names must keep the order of TToolWindowKind, and a new
    // kind needs a name here.
    static const char* const names[] = {"scratchpad", "icon library", "files explorer", "quick calculator"};
    Log.push_back(std::string("create ") + names[Kind]);
    Tools.push_back(std::make_unique<TLoggedToolWindow>(Log, names[Kind]));
    // The caller gets a plain pointer while Tools keeps ownership. Each window is allocated
    // separately, so the pointer stays valid when the vector grows.
    return Tools.back().get();
  }
  void ShowManager(TManagerKind Kind) override {
    static const char* const names[] = {"mail rules", "mail accounts", "flag markers"};
    Log.push_back(std::string("manager ") + names[Kind]);
  }
  Integer ShowCategoriesEditor(const AnsiString& TableName, const WideString& Title, bool UseColor,
                               bool UseIcon) override {
    // The options appear only when they are on: a title with colour and without icons ends in "
    // colour", and one with neither ends at the closing quote.
    Log.push_back("categories " + TableName + " \"" + UTF8Encode(Title) + "\"" + (UseColor ? " colour" : "") +
                  (UseIcon ? " icon" : ""));
    return CategoriesAnswer;
  }
  std::unique_ptr<TSettingsDialog> CreateSettingsDialog(bool) override {
    Log.push_back("settings");
    return nullptr;
  }
  void ShowAboutBox(const WideString& ProductLine) override { Log.push_back("about " + UTF8Encode(ProductLine)); }
  void OpenLinkedItemEditor(TLinkedEditorKind Kind, const TPendingLink& Link) override {
    static const char* const names[] = {"task", "contact", "transaction", "bookmark", "resource"};
    Log.push_back(std::string("linked ") + names[Kind] + " " + LinkText(Link));
  }
  void OpenNewMailMessage(const TNewMailMessage& Message) override {
    // A copy is kept, so a test can look at the message after the caller's own is gone.
    Mails.push_back(Message);
    Log.push_back("mail window");
  }
  void NewCalendarEventAtSelection() override {
    Log.push_back("new event");
    // Runs after the line is logged, letting a test act as the new event window would. Left unset,
    // nothing more happens.
    if (OnNewEvent) OnNewEvent();
  }

  // Declared before the tool windows, which hold references to it and are therefore destroyed
  // first.
  TCallLog Log;
  std::vector<std::unique_ptr<TLoggedToolWindow>> Tools;
  std::vector<TNewMailMessage> Mails;
  Integer CategoriesAnswer = 0;
  std::function<void()> OnNewEvent;
};

// A section window whose folder tree the data module adds nodes to: the
// tree reads its folders through the data module's handlers, from the
// section's top folder down.
class TTreeSectionWindow : public TSectionWindow, public TSectionFolderTree {
public:
  // Both handlers are installed before the root is reset, since the tree fills its nodes through
  // them. They hold the data module by reference, so it must outlive this window's tree.
  TTreeSectionWindow(Tdm& Dm, Integer TopType) {
    Host.Tree->OnInitChildren = [&Dm](TBaseVirtualTree* Sender, TVirtualNode* Node) {
      // The handler reports the number of children through this argument, and the value is not
      // used further here.
      Cardinal count = 0;
      Dm.vstPlannersTreeInitChildren(Sender, Node, count);
    };
    Host.Tree->OnInitNode = [&Dm](TBaseVirtualTree* Sender, TVirtualNode* Node) {
      Dm.vstPlannersTreeInitNode(Sender, Node);
    };
    Dm.ResetFolderTreeRoot(Host.Tree, TopType);
  }
  void HideAndDisable() override {}
  void RequestClose() override {}
  void Lock() override {}
  void RepaintSectionHeader() override {}
  TBaseVirtualTree* FolderTree() override { return Host.Tree; }
  TTreeHost Host;
};
