// Cell editing of a string tree with the controls of the edit family: a
// TVSTEditor is given the editor controls (which lie hidden on the form);
// asked for a link by the tree's OnCreateEditor, it makes a TVSTEditorLink,
// which moves the editor over the cell, runs the edit, writes the text back
// and, when the tree drops it, returns the editor to its place. Return and
// the arrow keys walk the list editing one cell after another.
#pragma once

#include <functional>
#include <memory>

#include "controls/MFEdit.h"
#include "controls/vtree/VirtualTrees.h"

class TVSTEditorLink;

// The kinds of editor, by their codes.
enum TVSTEditorKind : Integer {
  ekNone = 0,
  ekEdit = 1,
  ekButtonEdit = 2,
  ekComboEdit = 3,
  ekNumEdit = 4,
  ekDateTimeEdit = 6
};

class TVSTEditor : public TComponent {
  VX_CLASS(TVSTEditor, TComponent)
  explicit TVSTEditor(TComponent* AOwner);
  ~TVSTEditor() override;

  // The editors; assigning one keeps its parent of now as its home.
  TMFEdit* Editor() const noexcept { return FEditor; }
  void SetEditor(TMFEdit* Value);
  TMFButtonEdit* ButtonEditor() const noexcept { return FButtonEditor; }
  void SetButtonEditor(TMFButtonEdit* Value);
  TMFComboEdit* ComboEditor() const noexcept { return FComboEditor; }
  void SetComboEditor(TMFComboEdit* Value);
  TMFNumEdit* NumEditor() const noexcept { return FNumEditor; }
  void SetNumEditor(TMFNumEdit* Value);
  TMFDateTimeEdit* DateTimeEditor() const noexcept { return FDateTimeEditor; }
  void SetDateTimeEditor(TMFDateTimeEdit* Value);

  // The editor of a kind and its home parent (nullptr when none).
  TWinControl* EditorOfKind(Integer Kind) const;
  TWinControl* HomeOfKind(Integer Kind) const;

  // New links, each the current link, with the editor prefilled:
  // the edit with Text;
  void SetEditor(IVTEditLinkPtr& Link, const WideString& Text);
  // the combo box: a drop-down list selects the item equal to Text (none
  // when no item is), another style takes Text as its text.
  void SetComboEditor(IVTEditLinkPtr& Link, const WideString& Text);
  // The other kinds the same way: the button edit takes Text, the number
  // edit Text as its text, the picker the date (or time) Text reads as.
  void SetButtonEditor(IVTEditLinkPtr& Link, const WideString& Text);
  void SetNumEditor(IVTEditLinkPtr& Link, const WideString& Text);
  void SetDateTimeEditor(IVTEditLinkPtr& Link, const WideString& Text);

  // Without a link the editor of the current link's kind goes back to its
  // home and there is no current link. A link given while one is current is
  // refused with an Exception "TVSTEditor: Failure in SetLink (must be
  // nil)!", changing nothing.
  void SetLink(TVSTEditorLink* Link);
  TVSTEditorLink* CurrentLink() const noexcept { return FLink; }

  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  std::shared_ptr<TVSTEditorLink> NewLink(Integer Kind);
  void Keep(TWinControl* Old, TWinControl* Value, TWinControl*& Home);

  TMFEdit* FEditor = nullptr;
  TMFButtonEdit* FButtonEditor = nullptr;
  TMFComboEdit* FComboEditor = nullptr;
  TMFNumEdit* FNumEditor = nullptr;
  TMFDateTimeEdit* FDateTimeEditor = nullptr;
  TWinControl* FEditorHome = nullptr;
  TWinControl* FButtonEditorHome = nullptr;
  TWinControl* FComboEditorHome = nullptr;
  TWinControl* FNumEditorHome = nullptr;
  TWinControl* FDateTimeEditorHome = nullptr;
  TVSTEditorLink* FLink = nullptr;
};

// The link between a string tree's cell and an editor of the family. Every
// operation answers false without doing anything once the edit has ended or
// been cancelled.
class TVSTEditorLink : public IVTEditLink {
public:
  TVSTEditorLink() = default;
  TVSTEditorLink(TVSTEditor* Owner, Integer Kind) : FOwner(Owner), FKind(Kind) {}
  // Gives the editor back (its window procedure and events) and sends it
  // home through the owner's SetLink(nullptr) when this is the current link.
  ~TVSTEditorLink() override;

  // Shows and focuses the editor and takes over its window procedure.
  bool BeginEdit() override;
  // The cell keeps its text; the tree gets the focus back.
  bool CancelEdit() override;
  // When the editor reported a change, writes its text into the cell (dates
  // in the short date format, times in the long time format).
  bool EndEdit() override;
  // False when the owner has no editor of the kind (or the tree is not a
  // string tree); else the editor is hidden, moved into the tree and its
  // change and key events are the link's.
  bool PrepareEdit(TBaseVirtualTree* Tree, TVirtualNode* Node, TColumnIndex Column) override;
  TRect GetBounds() override;
  void ProcessMessage(TMessage& Message) override;
  // The rectangle's top and bottom, and the whole width of the column.
  void SetBounds(TRect R) override;

  Integer Kind() const noexcept { return FKind; }
  TWinControl* Edit() const noexcept { return FEdit; }
  bool Stopping() const noexcept { return FStopping; }
  bool Changed() const noexcept { return FChanged; }
  // The editor is busy with a pop-up of its own (a button click, an open
  // list, track bar or calendar).
  bool Busy() const;

private:
  friend class TVSTEditor;
  void EditWndProc(TMessage& Message);
  void EditKeyDown(Word& Key, TShiftState Shift);
  void Hook();
  void Unhook();
  // Gives the editor's change and key events back.
  void ReleaseEvents();
  WideString CellText() const;
  TNotifyEvent* ChangeEvent() const;

  TVSTEditor* FOwner = nullptr;
  TWinControl* FEdit = nullptr;
  Integer FKind = ekNone;
  TVirtualStringTree* FTree = nullptr;
  TVirtualNode* FNode = nullptr;
  TColumnIndex FColumn = NoColumn;
  std::function<void(TMessage&)> FSavedWndProc;
  TNotifyEvent FSavedChange;
  TKeyEvent FSavedKeyDown;
  bool FEventsTaken = false;
  bool FStopping = false;
  bool FChanged = false;
  bool FHooked = false;
};
