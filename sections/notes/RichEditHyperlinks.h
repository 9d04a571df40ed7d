// The hyperlinks of a rich-text editor window: launching a link by mouse or
// keyboard, the hint over links and pictures, the detection of addresses in
// the text after edits (and by command), the hyperlink dialog behind the
// pack's "Hyperlink..." command, and the hyperlink list of the tools panel.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/rtl/Types.h"

class TAction;
class TBaseRichEditForm;
class TCustomRVData;
class TSpTBXDock;
class TSpTBXToolbar;
class TrvAction;

// The number an earlier product's item link ("quillary://id.N#anchor")
// names, or -1.
Integer NoteIdFromItemLink(const WideString& Link);
// Opens a hyperlink's target: the data module's link dispatcher first, else
// the built-in browser (window 1001). A target that runs a program command
// or opens a local file is shown to the user first and opens only when they
// agree: documents come from imports, mail and received notes.
void LaunchHyperlinkTarget(const WideString& Target);
// Whether a target needs that confirmation.
bool HyperlinkTargetNeedsConfirmation(const WideString& Target);

// One row of the hyperlink list.
struct THyperlinkRow {
  WideString Target;
  Integer Kind = 0;
};

class TRichEditHyperlinks {
public:
  // Builds the commands into the form's command list, the list's toolbar,
  // and hooks the editor, the timer, the list and the pack.
  explicit TRichEditHyperlinks(TBaseRichEditForm& Form);
  ~TRichEditHyperlinks();
  TRichEditHyperlinks(const TRichEditHyperlinks&) = delete;
  TRichEditHyperlinks& operator=(const TRichEditHyperlinks&) = delete;

  // Category "Hyperlinks".
  TAction* actHyperlinkLaunch = nullptr;
  TAction* actHyperlinkLocate = nullptr;
  TAction* actHyperlinkCopy = nullptr;
  TAction* actHyperlinkRefresh = nullptr;
  TAction* actAutoDetectHyperlinks = nullptr;
  TAction* actQuickScanURLs = nullptr;
  TAction* actClearAutoURLs = nullptr;
  TAction* actLaunchHyperlink = nullptr;  // Ctrl+G
  TSpTBXDock* HyperlinksDock = nullptr;
  TSpTBXToolbar* tbHyperlinksList = nullptr;

  void RefreshHyperlinkList();
  void ScanURLandMails(bool ClearOnly);
  void URLScanEvent(Integer StyleNo, Integer& NewStyleNo, bool ToHypertext);
  // Selects the n-th hyperlink of the walk (whole item); false without one.
  bool SelectNthHyperlink(Integer N);
  const std::vector<THyperlinkRow>& Rows() const noexcept { return FRows; }
  // What a row shows, and its icon (-1 none).
  WideString RowText(const THyperlinkRow& Row) const;
  static Integer RowIcon(Integer Kind);

  // The editor's events handled here.
  void rveJump(Integer ItemNo);
  // A left-button release over an item of the root list; DoubleClick: the
  // release that ends a double click.
  void rveMouseUp(Integer ItemNo, bool DoubleClick);
  void rveItemHint(TCustomRVData* Data, Integer ItemNo, WideString& HintText);
  void HyperlinksTimerTimer();
  // The pack's "Hyperlink..." asks the target: false cancels.
  bool HyperlinkForm(TrvAction* Action, WideString& Target);

  // How long the last detection run took (ms), for the time limit.
  Cardinal LastRunTicks() const noexcept { return FLastRunTicks; }
  // Used by tests to make a run slow: called between the two scanner runs.
  std::function<void()> OnScanStep;

private:
  void BuildCommands();
  // The target of a hyperlink item ("" for other items).
  WideString ItemTarget(const TCustomRVData& Data, Integer ItemNo) const;
  bool IsHyperlink(const TCustomRVData& Data, Integer ItemNo) const;
  void Collect(TCustomRVData& Data);
  TBaseRichEditForm& FForm;
  std::vector<THyperlinkRow> FRows;
  bool FScanning = false;
  Cardinal FLastRunTicks = 0;
};
