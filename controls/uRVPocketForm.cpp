/*
 * Builds a fixed-size dialog form that holds an invisible rich-text editor with its own style
 * sheet, an RTF reader setting and an HTML viewer that fills the client area. The constructor sets
 * up the styles before the editor that uses them and connects the form's events, and the create
 * handler adds the viewer. Closing frees the form, and both closing and destruction clear the
 * global pointer to it.
 */
#include "controls/uRVPocketForm.h"

#include "controls/PlixWrappers.h"
#include "platform/htmlview/HTMLViewer.h"
#include "platform/richview/RVEdit.h"

TRVPocketForm* RVPocketForm = nullptr;

TRVPocketForm::TRVPocketForm(TComponent* AOwner) : TForm(AOwner) {
  SetBorderStyle(bsDialog);
  SetCaption(u"RVPocketForm");
  SetClientWidth(521);
  SetClientHeight(238);

  // Text styles are used by index, so the order of these six entries matters; the names below are
  // assigned in the same order.
  prvs.TextStyles.resize(6);
  const char16_t* textNames[] = {u"Normal text", u"Heading", u"Subheading", u"Keywords", u"Jump 1", u"Jump 2"};
  for (size_t i = 0; i < 6; ++i) prvs.TextStyles[i].StyleName = textNames[i];
  prvs.TextStyles[1].Style = {fsBold};
  prvs.TextStyles[1].Color = 0xFF0000;
  prvs.TextStyles[2].Style = {fsBold};
  prvs.TextStyles[2].Color = 0x000080;
  prvs.TextStyles[3].Style = {fsItalic};
  prvs.TextStyles[3].Color = 0x008000;
  for (size_t i : {4u, 5u}) {
    prvs.TextStyles[i].Jump = true;
    prvs.TextStyles[i].Style = {fsUnderline};
    prvs.TextStyles[i].Color = i == 4 ? 0x008000 : 0x800000;
  }
  prvs.ParaStyles.resize(2);
  prvs.ParaStyles[0].StyleName = u"Paragraph Style";
  prvs.ParaStyles[1].StyleName = u"Centered";
  prvs.ParaStyles[1].Alignment = rvaCenter;

  prve = new TplixRichViewEdit(this);
  prve->SetParent(this);
  prve->SetVisible(false);
  // The editor refers to the form's own sheet, so prvs must stay valid while the editor uses it.
  prve->SetStyle(&prvs);
  prve->SetMargins(0, 0, 0, 0);
  prve->Document().RVFOptions = {rvfoSavePicturesBody, rvfoSaveControlsBody, rvfoIgnoreUnknownPicFmt,
                                 rvfoIgnoreUnknownCtrls, rvfoConvUnknownStylesToZero, rvfoConvLargeImageIdxToZero,
                                 rvfoSaveBinary, rvfoSaveTextStyles, rvfoSaveParaStyles, rvfoLoadBack,
                                 rvfoLoadLayout};
  RtfReader.Mode = rvrmMixedUnicode;

  // The handlers are in place before Loaded runs, so an event raised there finds them.
  OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
  OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
  OnCloseQuery = [this](TObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };
  OnDestroy = [this](TObject* Sender) { FormDestroy(Sender); };
  Loaded();
}

TRVPocketForm::~TRVPocketForm() {
  // The base class must not call back into this part of the form.
  OnClose = nullptr;
  OnCloseQuery = nullptr;
  OnDestroy = nullptr;
  // Covers a form deleted without being closed first. The comparison keeps a pointer to another
  // form intact.
  if (RVPocketForm == this) RVPocketForm = nullptr;
}

void TRVPocketForm::FormCreate(TObject*) {
  // The form owns the viewer and frees it along with itself.
  HtmlViewer = new THTMLViewer(this);
  HtmlViewer->SetParent(this);
  HtmlViewer->SetBounds(0, 0, 613, 429);
  // Aligned to the client area, the viewer takes the form's size and the bounds set above no
  // longer count.
  HtmlViewer->SetAlign(alClient);
  HtmlViewer->DefBackground = 0xFFFFFF;
  HtmlViewer->HistoryMaxCount = 0;
  HtmlViewer->DefFontName = u"Tahoma";
  HtmlViewer->DefFontSize = 9;
  HtmlViewer->DefPreFontName = u"Courier New";
  HtmlViewer->NoSelect = false;
  HtmlViewer->CharSet = 1;  // the default character set
  HtmlViewer->MarginWidth = 5;
  HtmlViewer->MarginHeight = 5;
  HtmlViewer->PrintMarginLeft = HtmlViewer->PrintMarginRight = 2.0;
  HtmlViewer->PrintMarginTop = HtmlViewer->PrintMarginBottom = 2.0;
  HtmlViewer->PrintScale = 1.0;
}

void TRVPocketForm::FormClose(TObject*, TCloseAction& Action) {
  // The form is released after closing, so the global pointer is cleared now and can't be used to
  // reach a form about to go.
  Action = caFree;
  if (RVPocketForm == this) RVPocketForm = nullptr;
}

// CanClose is left as it came, so this handler doesn't hold up closing.
void TRVPocketForm::FormCloseQuery(TObject*, bool&) {}
void TRVPocketForm::FormDestroy(TObject*) {}
