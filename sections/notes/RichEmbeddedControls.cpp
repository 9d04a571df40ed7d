/*
 * Connects the controls embedded in a rich-text document to the form that shows it, and runs the
 * icon menu of the annotation markers. A walk over the items hands each control to the wiring,
 * which picks the marker or the note branch by dynamic type and passes over other controls. The
 * handlers hold a plain pointer to the form, so the form must still exist whenever one of them
 * fires. An icon click finds its marker through the popup menu, not through the caret.
 */
#include "sections/notes/RichEmbeddedControls.h"

#include "controls/PlixRVAnnotate.h"
#include "controls/PlixRVE.h"
#include "controls/PlixWrappers.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/richview/RVData.h"
#include "platform/richview/RVEdit.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"
#include "sections/notes/uBaseRichEditForm.h"

namespace {

constexpr Integer PaletteColumns = 10;

// A link followed inside an embedded editor goes where the form's own
// editor sends it.
void RouteEditorEvents(TBaseRichEditForm& Form, TCustomRichViewEdit& Edit) {
  TBaseRichEditForm* form = &Form;
  Edit.OnChange = [form](TObject* Sender) { form->rveChange(Sender); };
  // The form's handler is looked up when the event fires, so one assigned or replaced after the
  // wiring still takes effect, and an unset one is skipped.
  Edit.OnJump = [form](TObject* Sender, Integer ItemNo) {
    if (form->rve->OnJump) form->rve->OnJump(Sender, ItemNo);
  };
  Edit.OnRVGetImageList = [form](TObject* Sender, TCustomRVData* Data, Integer ItemNo, TCustomImageList*& List) {
    if (form->rve->OnRVGetImageList) form->rve->OnRVGetImageList(Sender, Data, ItemNo, List);
  };
}

}  // namespace

void WireEmbeddedControl(TBaseRichEditForm& Form, TComponent* Control) {
  TBaseRichEditForm* form = &Form;
  if (auto* marker = dynamic_cast<TPlixRVAnnotate*>(Control)) {
    if (dm != nullptr) {
      marker->ImageList = dm->ImageListAnnotations;
      marker->SmallImageList = dm->ImageListAnnotationsSmall;
    }
    marker->SetPopupMenu(Form.pmAnnotation);
    RouteEditorEvents(Form, *marker->PopupEditor()->rve);
  } else if (auto* note = dynamic_cast<TPlixRVE*>(Control)) {
    note->OnClick = [form](TObject* Sender) {
      // The click selects the control in the document.
      TCustomRVData& data = form->rve->RVData();
      // The item is searched for at click time by its control pointer, because edits made after
      // the wiring may have shifted its number.
      for (Integer i = 0; i < data.ItemCount(); ++i)
        if (data.GetItem(i).Kind == rvkControl && data.GetItem(i).Control.get() == Sender) {
          form->rve->SelectItem(i);
          return;
        }
    };
    RouteEditorEvents(Form, *note);
  }
}

void WireEmbeddedControls(TBaseRichEditForm& Form) {
  RVWalkItems(Form.rve->RVData(), [&](TCustomRVData& Data, Integer ItemNo) {
    TCustomRVItemInfo& item = Data.GetItem(ItemNo);
    if (item.Kind == rvkControl && item.Control) WireEmbeddedControl(Form, item.Control.get());
  });
}

void BuildAnnotationIconMenu(TBaseRichEditForm& Form) {
  TMenuItem* change = Form.pmAnnotation->Items()->Items(0);
  // Filled once: a later call finds the items and leaves. The menu's first item must already
  // exist.
  if (change->Count() > 0) return;
  if (dm != nullptr) Form.pmAnnotation->SetImages(dm->ImageListAnnotations);
  TBaseRichEditForm* form = &Form;
  for (Integer tag : {16, 10}) {
    if (tag == 10) {
      auto* line = new TMenuItem(&Form);
      line->SetCaption(u"-");
      change->Add(line);
    }
    // Both rows of icons: closed, then open (only the closed can be chosen).
    for (Integer cell = 0; cell < 2 * PaletteColumns; ++cell) {
      auto* item = new TMenuItem(&Form);
      item->SetName(AnsiString("pmaIcon") + IntToStr(tag) + "_" + IntToStr(cell));
      item->SetImageIndex(cell);
      item->SetHint(AnsiToWide(IntToStr(tag)));
      // Cell 3 gives row 0, column 3 and is applied as icon 3; cell 13 gives row 1, column 3,
      // which the click turns back into 13 and refuses.
      const Integer row = cell / PaletteColumns, col = cell % PaletteColumns;
      item->OnClick = [form, tag, row, col](TObject*) { AnnotationPaletteClick(*form, tag, row, col); };
      change->Add(item);
    }
  }
}

void AnnotationPaletteClick(TBaseRichEditForm& Form, Integer Tag, Integer Row, Integer Col) {
  auto* marker = dynamic_cast<TPlixRVAnnotate*>(Form.pmAnnotation->PopupComponent());
  const Integer index = PaletteColumns * Row + Col;
  if (marker == nullptr || index < 0 || index > 9) return;
  marker->SetImageIndexOpen(index);
  marker->Invalidate();
  // Only a change of height needs a new layout; an icon of the same height just repaints the
  // marker.
  if (marker->Height() != Tag) {
    marker->SetBounds(marker->Left(), marker->Top(), marker->Width(), Tag);
    Form.rve->Format();
  }
  // The icon is stored with the document.
  Form.SetIsModified(true);
}

TPlixRVAnnotate* AnnotationAtCaret(TBaseRichEditForm& Form) {
  // The item number counts within the list returned here, which need not be the root list, so it
  // is checked and looked up against this one.
  TCustomRVData* data = Form.rve->CurItemData();
  const Integer item = Form.rve->CurItemNo();
  if (data == nullptr || item < 0 || item >= data->ItemCount()) return nullptr;
  TCustomRVItemInfo& info = data->GetItem(item);
  return info.Kind == rvkControl ? dynamic_cast<TPlixRVAnnotate*>(info.Control.get()) : nullptr;
}
