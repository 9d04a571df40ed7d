// What the bank and the order editors' line grids share: the grid itself
// (its columns, the small images), the lines its nodes hold, the numbering
// of the shown lines, the
// amount texts, reading a typed number, the column widths in the settings,
// the queued handlers a click posts, and the mouse-up that either posts one
// or starts editing the clicked cell.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "controls/vtree/VirtualTrees.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Types.h"

class TCustomForm;
class Tdm;
class TplixRegistry;

struct TLineGridColumn {
  const char16_t* Caption;
  Integer Width;
  bool Visible = true;
};

// The image that marks cells opening a menu or a chooser.
inline constexpr Integer LineGridMenuImage = 199;

TVirtualStringTree* MakeLineGrid(TComponent* Owner, TWinControl* Parent, Tdm& Dm, const char* Name,
                                 std::initializer_list<TLineGridColumn> Columns);

// A grid node's record: the line it shows.
template <class TLine>
struct TGridLineRecord : TVTNodeRecord {
  TLine Line;
};

// The line of a node; nullptr for none.
template <class TLine>
TLine* GridLine(const TBaseVirtualTree* Tree, const TVirtualNode* Node) {
  auto* record = Tree->GetNodeRecord<TGridLineRecord<TLine>>(Node);
  return record != nullptr ? &record->Line : nullptr;
}

// Every line in the grid's order, each marked removed when its node is
// hidden (a save then deletes its row).
template <class TLine>
std::vector<TLine*> GridLines(const TBaseVirtualTree* Tree) {
  std::vector<TLine*> lines;
  for (TVirtualNode* n = Tree->GetFirst(); n != nullptr; n = Tree->GetNext(n))
    if (TLine* line = GridLine<TLine>(Tree, n)) {
      line->Removed = !Tree->IsVisible(n);
      lines.push_back(line);
    }
  return lines;
}

// Appends a node holding a copy of the line (a loaded line: nothing else
// changes).
template <class TLine>
void AppendGridLine(TBaseVirtualTree* Tree, const TLine& Line) {
  auto record = std::make_unique<TGridLineRecord<TLine>>();
  record->Line = Line;
  Tree->SetNodeRecord(Tree->AddChild(nullptr), std::move(record));
}

// The line's place among the shown lines, from 1.
Integer ShownLineNumber(TBaseVirtualTree* Tree, const TVirtualNode* Node);
// Appends a line holding Record, selects and focuses it in Column and brings
// it into view (any editing ended first).
TVirtualNode* AddGridLine(TBaseVirtualTree* Tree, std::unique_ptr<TVTNodeRecord> Record, TColumnIndex Column);
// Hides the focused line (which stays, so that a save can delete its row)
// and focuses the line FirstTopLevelNode gives; false while a cell is edited
// or when no line is focused.
bool HideFocusedLine(TBaseVirtualTree* Tree);

// Currency format, two decimals; the plain float format while the line is
// edited.
WideString GridAmountText(Currency Amount, bool Editing);
// The text as a float in the format settings, 0 when it is none.
Currency ReadGridAmount(const WideString& Text);

// A line editor's own settings beside the frame's: its size ("MainWindow.
// Width", "MainWindow.Height"; not while maximised) and the grid's column
// widths ("vstTrans.ListViewColWid." followed by the column index).
void SaveLineEditorLayout(TplixRegistry& Settings, TCustomForm& Editor, TBaseVirtualTree* Tree);
void LoadLineEditorLayout(TplixRegistry& Settings, TCustomForm& Editor, TBaseVirtualTree* Tree);

// The queued handlers of a window's grid. Pending is the flag of the unit
// the window belongs to: set when a handler is queued, cleared when it
// runs; while it is set, clicks on the grid are ignored. A handler whose
// window is gone by then does nothing.
class TLineGridCalls {
public:
  explicit TLineGridCalls(bool& Pending) : FPending(Pending) {}
  bool Pending() const { return FPending; }
  void Post(std::function<void()> Handler);
  // The screen point of the click that posted the handler.
  TPoint ClickPoint;

private:
  bool& FPending;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// The mouse-up of a grid: any editing ended; ignored while a handler is
// pending; for a left release on a line, the line and column take the focus
// and Click (column, whether the click lies right of the cell's text) either
// posts a handler (true) or the cell's editing starts.
void LineGridMouseUp(TVirtualStringTree* Tree, TLineGridCalls& Calls, TMouseButton Button, Integer X, Integer Y,
                     const std::function<bool(TColumnIndex Column, bool RightOfText)>& Click);
