/*
 * Shows a document as pages before it is printed, and sends it to the printer. A caller fills the
 * hidden editor prve with rich text, a tree or pictures, RVPrint1 cuts that into pages, and rvpp
 * and the thumbnail strip both draw those pages. Repaginate is the hub: new content, a new printer
 * setup or new margins reach the screen only through it. UpdateStatus then brings the labels, the
 * page bar and the strip in line with rvpp, so each command that moves or zooms ends with it.
 * RunPrintPreview keeps the order that the rest relies on: build the window, fill, format,
 * paginate, and then show or print.
 */
#include "sections/reports/printing/uPrintPrev.h"

#include <algorithm>
#include <exception>

#include "controls/FormPlace.h"
#include "controls/PlixControls.h"
#include "controls/PlixEdit.h"
#include "controls/PlixWrappers.h"
#include "controls/plixRegistry.h"
#include "controls/uluDynaMess.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_shell.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/gr32/Bitmap32.h"
#include "platform/gr32/Color32.h"
#include "platform/gr32/GaugeBars.h"
#include "platform/gr32/PaintBox32.h"
#include "platform/gr32/RangeBars.h"
#include "platform/richview/RVPrint.h"
#include "platform/richview/RVStyle.h"
#include "platform/richview/RVTable.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/PrintDialogs.h"
#include "platform/vcl/StdCtrls.h"
#include "sections/reports/printing/uPageSetupForm.h"

namespace {

constexpr const char* SettingsSection = "PrintPreview";
constexpr const char16_t* JobTitle = u"Vellumix";
constexpr Integer ZoomMax = 500;
constexpr Integer ZoomMin = 10;
constexpr Integer ZoomStep = 5;

// The style sheet of the document: six text styles, two paragraph styles.
void SetUpStyleSheet(TRVStyle& Style) {
  // The styles share Arial 8 and differ only in name, weight, colour and the link flag.
  auto text = [](const char16_t* Name, TFontStyles Styles, TRVColor Color, bool Jump) {
    TFontInfo font;
    font.StyleName = Name;
    font.FontName = u"Arial";
    font.Size = 8;
    font.Color = Color;
    font.Style = Styles;
    font.Jump = Jump;
    font.Unicode = true;
    return font;
  };
  // The byte order is blue, green, red, so 0x000080 is a dark red and not a blue.
  constexpr TRVColor maroon = 0x000080, green = 0x008000;
  // The order matters because text is added by index: AddTreeAsTable writes cells with 0, the item
  // total with 1 and column headings with 2. Inserting a style in the middle would shift those
  // numbers.
  Style.TextStyles = {text(u"Normal text", {}, rvclBlack, false), text(u"Heading", {fsBold}, rvclBlack, false),
                      text(u"Subheading", {fsBold}, rvclBlack, false), text(u"Keywords", {fsItalic}, maroon, false),
                      text(u"Jump 1", {fsUnderline}, green, true), text(u"Jump 2", {fsUnderline}, green, true)};
  TParaInfo normal;
  normal.StyleName = u"Paragraph Style";
  TParaInfo centred;
  centred.StyleName = u"Centered";
  centred.Alignment = rvaCenter;
  // Paragraph style 0 is the one that the tables, pictures and text lines added in this unit name.
  Style.ParaStyles = {normal, centred};
  Style.Color = clWhite;
}

WideString IntText(Integer Value) { return UTF8Decode(IntToStr(Value)); }

// Every occurrence, regardless of letter case.
WideString ReplaceAll(const WideString& Text, const char16_t* Macro, const WideString& By) {
  return StringReplace(Text, WideString(Macro), By, rfReplaceAll | rfIgnoreCase);
}

}  // namespace

void SetUpPrintStyleSheet(TRVStyle& Style) { SetUpStyleSheet(Style); }

// Builds the controls in code, connects their events and then restores the saved window state. The
// document's style sheet is made first because prve is tied to it further down.
TPrintPrev::TPrintPrev(TComponent* AOwner, Tdm& Dm)
    : TWinMagnetForm(AOwner), FDm(Dm), FStyle(std::make_unique<TRVStyle>()) {
  SetCaption(u"Print Preview");
  SetPosition(poScreenCenter);
  SetClientWidth(900);
  SetClientHeight(640);
  prvs = FStyle.get();
  SetUpStyleSheet(*prvs);

  TBToolbar1 = Place<TSpTBXToolbar>(this, this, 0, 0, 900, 26);
  TBToolbar1->SetCaption(u"Page Preview Toolbar");
  TBToolbar1->SetAlign(alTop);
  // Creates a text button and appends it to the toolbar, so the order of the calls below is the
  // order on screen. The handler is a member function pointer, called on this window.
  auto item = [this](const char16_t* Caption, const char16_t* Hint, void (TPrintPrev::*Handler)(TObject*)) {
    auto* i = new TSpTBXItem(this);
    i->SetCaption(Caption);
    i->SetHint(Hint);
    i->SetDisplayMode(nbdmTextOnly);
    i->OnClick = [this, Handler](TObject* Sender) { (this->*Handler)(Sender); };
    TBToolbar1->Items()->Add(i);
    return i;
  };
  auto separator = [this] { TBToolbar1->Items()->Add(new TSpTBXSeparatorItem(this)); };
  TBItem1 = item(u"first", u"First page", &TPrintPrev::TBItem1Click);
  TBItem2 = item(u"last", u"Last page", &TPrintPrev::TBItem2Click);
  separator();
  TBItem3 = item(u"prev", u"Previous page", &TPrintPrev::TBItem3Click);
  TBItem4 = item(u"next", u"Next page", &TPrintPrev::TBItem4Click);
  separator();
  TBItem7 = item(u"zoom in", u"Zoom in", &TPrintPrev::TBItem7Click);
  TBItem6 = item(u"zoom out", u"Zoom out", &TPrintPrev::TBItem6Click);
  TBItem11 = item(u"100%", u"Zoom to 100%", &TPrintPrev::TBItem11Click);
  TBItem5 = item(u"Best Fit", u"Fit to window", &TPrintPrev::TBItem5Click);
  separator();
  TBItem10 = item(u"margins", u"Margins, Header and Footer", &TPrintPrev::TBItem10Click);
  TBItem9 = item(u"print settings", u"Printer setup", &TPrintPrev::TBItem9Click);
  TBItem8 = item(u"print", u"Print", &TPrintPrev::TBItem8Click);

  auto* bottom = Place<TPanel>(this, this, 0, 604, 900, 36);
  bottom->SetAlign(alBottom);
  bottom->SetCaption(u"");
  bottom->SetBevelOuter(bvNone);
  Label2 = Place<TplixLabel>(bottom, this, 8, 11, 70, 15);
  Label2->SetCaption(u"Go to page:");
  // The bar counts pages from 1, as rvpp does, so its position can be passed on unchanged.
  // UpdateStatus raises the maximum once the pages are known.
  gbPosition = Place<TGaugeBar>(bottom, this, 82, 10, 160, 16);
  gbPosition->SetMin(1);
  gbPosition->SetMax(1);
  Label1 = Place<TplixLabel>(bottom, this, 262, 11, 96, 15);
  Label1->SetCaption(u"Zoom:");
  gbVolume = Place<TGaugeBar>(bottom, this, 362, 10, 200, 16);
  gbVolume->SetMin(5);
  gbVolume->SetMax(500);
  gbVolume->SetLargeChange(10);
  gbVolume->SetPosition(100);
  btnHelp = Place<TplixButton>(bottom, this, 716, 5, 84, 26);
  btnHelp->SetCaption(u"&Help");
  btnHelp->SetModalResult(mrOk);
  MMButton2 = Place<TplixButton>(bottom, this, 808, 5, 84, 26);
  MMButton2->SetCaption(u"&Close");

  pnlThumbs = Place<TPanel>(this, this, 0, 26, 100, 578);
  pnlThumbs->SetAlign(alLeft);
  pnlThumbs->SetCaption(u"");
  pnlThumbs->SetBevelOuter(bvNone);
  RangeBar1 = Place<TRangeBar>(pnlThumbs, this, 84, 0, 16, 578);
  RangeBar1->SetKind(sbVertical);
  RangeBar1->SetAlign(alRight);
  RangeBar1->SetIncrement(1);
  pb = Place<TPaintBox32>(pnlThumbs, this, 0, 0, 84, 578);
  pb->SetAlign(alClient);
  // The tag holds the page under the mouse, or -1 when there is none. pbMouseMove writes it,
  // pbPaintBuffer frames that page and pbClick opens it.
  pb->SetTag(1);

  rvpp = Place<TplixRVPrintPreview>(this, this, 100, 26, 800, 578);
  rvpp->SetAlign(alClient);
  rvpp->MarginPen()->SetStyle(psDot);
  rvpp->WheelStep = 20;
  rvpp->SetBorderVisible(false);

  // This editor only stores the document and stays hidden; what the user sees is drawn from it by
  // way of RVPrint1.
  prve = Place<TplixRichViewEdit>(this, this, 0, 0, 600, 400);
  prve->SetVisible(false);
  prve->SetStyle(prvs);
  // No margins here, since the page margins are set on RVPrint1 and would otherwise be added to
  // these.
  prve->SetMargins(0, 0, 0, 0);
  prve->SetOptions(prve->Options().Include(rvoTagsArePChars));
  // Link targets travel as the items' tags.
  prve->OnReadHyperlink = [](TObject*, const WideString& Target, WideString& Tag) { Tag = Target; };
  prve->OnWriteHyperlink = [this](TObject*, Integer ItemNo, WideString& Target) {
    TCustomRVData& data = prve->RVData();
    Target = data.GetItemTag(ItemNo);
    // A text link without a tag uses its own visible text as the target; an item of another kind
    // keeps the empty target.
    if (Target.empty() && data.GetItemKind(ItemNo) == rvkText) Target = data.GetItemTextW(ItemNo);
  };

  RVPrint1 = new TRVPrint(this);
  RVPrint1->PreviewCorrection = true;
  // The handler draws the header and footer lines, which are not part of the document in prve.
  RVPrint1->OnPagePrepaint = [this](TRVPrint* Sender, Integer PageNo, TCanvas* Canvas, bool Preview, TRect PageRect,
                                    TRect Area) { RVPrint1PagePrepaint(Sender, PageNo, Canvas, Preview, PageRect, Area); };

  rvpp->OnZoomChanged = [this](TObject* Sender) { rvppZoomChanged(Sender); };
  gbPosition->OnUserChange = [this](TObject* Sender) { gbPositionUserChange(Sender); };
  gbVolume->OnUserChange = [this](TObject* Sender) { gbVolumeUserChange(Sender); };
  pb->OnPaintBuffer = [this](TObject* Sender) { pbPaintBuffer(Sender); };
  pb->OnMouseMove = [this](TObject* Sender, TShiftState Shift, Integer X, Integer Y) {
    pbMouseMove(Sender, Shift, X, Y);
  };
  pb->OnClick = [this](TObject* Sender) { pbClick(Sender); };
  // Scrolling needs no more than a repaint, because pbPaintBuffer reads the bar's position itself.
  RangeBar1->OnUserChange = [this](TObject*) { pb->Invalidate(); };
  MMButton2->OnClick = [this](TObject*) { Close(); };
  btnHelp->OnClick = [this](TObject*) { FDm.ShowHelpTopic("Printing and Previewing"); };
  OnShow = [this](TObject* Sender) { FormShow(Sender); };
  OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
  Loaded();

  // FormCreate.
  rvpp->SetColor(ThemeBtnShadow);
  rvpp->PageBorderColor = Theme3DDkShadow;
  rvpp->ShadowColor = Theme3DDkShadow;
  // The page painter takes its templates from these two copies, so a change in the settings has to
  // be copied again, as TBItem10Click does.
  PageHeaderText = FDm.Settings.Print_header_text;
  PageFooterText = FDm.Settings.Print_footer_text;
  // Stays last, because it sets the zoom of rvpp as well as the window's place and size.
  LoadWindowSettings();
}

namespace {
// Turns a missing data module into an exception before the delegating constructor binds a
// reference to it.
Tdm& ProgramDataModule() {
  if (dm == nullptr) throw Exception("The print preview needs the program's data module");
  return *dm;
}
}  // namespace

TPrintPrev::TPrintPrev(TComponent* AOwner) : TPrintPrev(AOwner, ProgramDataModule()) {}

TPrintPrev::~TPrintPrev() {
  // FormDestroy: the preview lets go of the document first.
  rvpp->SetRVPrint(nullptr);
  // The printer object gives up its source before the source is emptied, so it is not left holding
  // pages of a cleared document.
  RVPrint1->AssignSource(nullptr);
  prve->Clear();
}

// ---- filling the document ---------------------------------------------------------

void TPrintPrev::AddRichView(TCustomRichView* Source, bool SelectionOnly) {
  // A null source adds nothing and leaves the styles alone.
  if (Source == nullptr) return;
  if (const TRVStyle* style = Source->Style()) {
    // The three style lists are replaced as a whole and before the content is loaded, since the
    // loaded items refer to styles by number. The built-in sheet from the constructor is gone
    // after this.
    prvs->TextStyles = style->TextStyles;
    prvs->ParaStyles = style->ParaStyles;
    prvs->ListStyles = style->ListStyles;
  }
  // The content is copied through a stream in the control's own format, so the source is only
  // read. With SelectionOnly just the selected part is written. No formatting happens here;
  // RunPrintPreview does it after the fill step.
  TMemoryStream stream;
  Source->SaveRVFToStream(stream, SelectionOnly);
  // Saving leaves the position at the end, so without the rewind the load would find nothing to
  // read.
  stream.SetPosition(0);
  prve->LoadRVFFromStream(stream);
}

// Turns the tree into a table with one heading row and one row per node, followed by a line with
// the number of nodes. Hidden columns are left out.
void TPrintPrev::AddTreeAsTable(TVirtualStringTree* Tree) {
  if (Tree == nullptr) return;
  const TVirtualTreeColumns& columns = *Tree->Header()->Columns();
  // Maps a table column to its tree column: with tree columns 0, 1 and 2 and column 1 hidden it
  // holds 0 and 2, so table column 1 shows tree column 2.
  std::vector<Integer> shown;
  for (Integer c = 0; c < columns.Count(); ++c)
    if (columns.Items(c)->IsVisible()) shown.push_back(c);
  // A tree without columns shows its one text column.
  const bool noColumns = columns.Count() == 0;
  if (noColumns) shown.push_back(NoColumn);
  // Every node, collapsed or not: their children are made on the way.
  std::vector<TVirtualNode*> nodes;
  // The nodes are collected first because the table needs its row count when it is created.
  for (TVirtualNode* node = Tree->GetFirst(); node != nullptr; node = Tree->GetNext(node)) {
    Tree->InitChildren(node);
    nodes.push_back(node);
  }
  const auto count = static_cast<Integer>(nodes.size());
  const auto cols = static_cast<Integer>(shown.size());
  // Reached with zero only when the tree has columns and all are hidden; then neither the table
  // nor the total is added.
  if (cols == 0) return;

  // One row more than there are nodes: row 0 is for the headings, and node r goes to row r + 1.
  auto table = std::make_unique<TRVTableItemInfo>(count + 1, cols);
  table->Color = rvclBlack;
  table->BorderColor = rvclBlack;
  table->CellBorderColor = rvclBlack;
  table->BorderWidth = 0;
  table->CellBorderWidth = 0;
  table->CellPadding = 1;
  table->CellHSpacing = table->CellVSpacing = 1;
  table->BorderHSpacing = table->BorderVSpacing = 1;
  // A negative best width is a percentage, so the table spans the full width of the text area.
  table->BestWidth = -100;
  // The column with the highest index gets no preferred width and can take up what the others
  // leave; the others ask for their width in the tree.
  const Integer lastColumn = noColumns ? NoColumn : columns.Count() - 1;
  auto fill = [&](Integer Row, Integer Col, const WideString& Text, Integer StyleNo) {
    TRVTableCellData* cell = table->Cells(Row, Col);
    cell->Color = clWhite;
    // The cell is emptied first so that it holds the given text and no initial blank item.
    cell->Clear();
    const Integer column = shown[static_cast<std::size_t>(Col)];
    cell->BestWidth = column == lastColumn || noColumns ? 0 : columns.Items(column)->Width();
    cell->AddNLW(Text, StyleNo, 0);
  };
  for (Integer c = 0; c < cols; ++c) {
    const Integer column = shown[static_cast<std::size_t>(c)];
    fill(0, c, noColumns ? WideString() : columns.Items(column)->Text(), 2);
  }
  const Integer mainColumn = noColumns ? NoColumn : 0;
  for (Integer r = 0; r < count; ++r) {
    TVirtualNode* node = nodes[static_cast<std::size_t>(r)];
    for (Integer c = 0; c < cols; ++c) {
      const Integer column = shown[static_cast<std::size_t>(c)];
      WideString text = Tree->Text(node, column);
      // The table has no tree lines, so depth is shown by two spaces per level in column 0: a node
      // on level 3 starts after six spaces.
      if (column == mainColumn) text = WideString(2 * Tree->GetNodeLevel(node), u' ') + text;
      fill(r + 1, c, text, 0);
    }
  }
  // Ownership passes to the document here and the local pointer becomes null, so fill must not be
  // called after this line.
  prve->RVData().AddTable(std::move(table), 0);
  prve->AddNLW(u"Total number of items: ", 0, 0);
  // Paragraph -1 continues the current line, so the bold number follows the label directly.
  prve->AddNLW(IntText(count), 1, -1);
  prve->Format();
}

// Takes a picture of the control and makes it the document. HasControlImage stays true even if the
// painting fails; Repaginate then calls TileControlImage, which returns at once because there is
// no image.
void TPrintPrev::PreviewControlImage(TControl* Control) {
  if (Control == nullptr) return;
  HasControlImage = true;
  FControlImage.reset();
  try {
    auto image = std::make_unique<TBitmap>();
    image->SetPixelFormat(pf32bit);
    image->SetSize(Control->Width(), Control->Height());
    // A white ground is laid first, so parts that the control does not paint come out as paper.
    image->Canvas()->Brush()->SetColor(clWhite);
    image->Canvas()->FillRect({0, 0, Control->Width(), Control->Height()});
    Control->PaintTo(image->Canvas()->Handle(), 0, 0);
    // The image is kept only after the painting has succeeded; an exception before this destroys
    // the half-made bitmap.
    FControlImage = std::move(image);
    TileControlImage();
  } catch (const std::exception&) {
    // The document stays as it was; the window holds no picture.
    FControlImage.reset();
  }
}

// Adds one picture in its own size, without tiling; a null picture is ignored.
void TPrintPrev::AddPicture(std::unique_ptr<TBitmap> Picture) {
  if (Picture == nullptr) return;
  prve->RVData().AddPicture(std::move(Picture), 0, rvvaBaseline);
  prve->Format();
}

// Cuts the stored image into page-sized pieces, one picture per page, going across each row before
// moving down. The document is emptied first, so text or pictures added beside the control image
// do not survive.
void TPrintPrev::TileControlImage() {
  if (!HasControlImage || !FControlImage || FControlImage->Width() <= 0 || FControlImage->Height() <= 0) return;
  const TSize tile = RVPrint1->GetPrintableAreaPixels();
  // A printable area without width or height would cause a division by zero below; the document is
  // left untouched instead.
  if (tile.cx <= 0 || tile.cy <= 0) return;
  prve->Clear();
  const Integer w = FControlImage->Width(), h = FControlImage->Height();
  // Rounds up so that a partly filled last tile still gets its page: a width of 2500 with tiles of
  // 1000 gives 3499 / 1000, which is 3 columns.
  const Integer columns = (w + tile.cx - 1) / tile.cx;
  const Integer rows = (h + tile.cy - 1) / tile.cy;
  for (Integer row = 0; row < rows; ++row) {
    for (Integer column = 0; column < columns; ++column) {
      auto bitmap = std::make_unique<TBitmap>();
      bitmap->SetPixelFormat(pf32bit);
      bitmap->SetSize(tile.cx, tile.cy);
      bitmap->Canvas()->Brush()->SetColor(clWhite);
      bitmap->Canvas()->FillRect({0, 0, tile.cx, tile.cy});
      const Integer x = column * tile.cx, y = row * tile.cy;
      // The source is clipped at the image's edge. With the width 2500 the third tile reads from
      // 2000 to 2500, is copied at its real size without stretching, and leaves the right half
      // white.
      const TRect source{x, y, std::min(x + tile.cx, w), std::min(y + tile.cy, h)};
      bitmap->Canvas()->CopyRect({0, 0, source.Width(), source.Height()}, FControlImage->Canvas(), source);
      TCustomRVData& data = prve->RVData();
      data.AddPicture(std::move(bitmap), 0, rvvaBaseline);
      // A page break between tiles: every tile after the first starts a page.
      if (row > 0 || column > 0) data.GetItem(data.ItemCount() - 1).PageBreakBefore = true;
    }
  }
  prve->Format();
}

// ---- pagination and the header and footer ------------------------------------------

void TPrintPrev::Repaginate(bool FromSettings) {
  SetBusyCursor(true);
  if (HasControlImage) TileControlImage();
  const TAppSettings& s = FDm.Settings;
  // With false the margins and background already on RVPrint1 stay, which serves a new printer
  // setup and callers that bring their own margins.
  if (FromSettings) {
    RVPrint1->TransparentBackground = s.Print_TransparentBackground;
    RVPrint1->LeftMarginMM = s.Print_LeftMarginMM;
    RVPrint1->RightMarginMM = s.Print_RightMarginMM;
    RVPrint1->TopMarginMM = s.Print_TopMarginMM;
    RVPrint1->BottomMarginMM = s.Print_BottomMarginMM;
  }
  // Taken from the settings in both cases, as own margins do not include this option.
  RVPrint1->ForceBlackText = s.Print_ForceBlackFonts;
  // The source must be assigned before the pages are formed, and the pages must exist before rvpp
  // is connected and sent to the first one.
  RVPrint1->AssignSource(prve);
  RVPrint1->FormatPages();
  SetBusyCursor(false);
  rvpp->SetRVPrint(RVPrint1);
  rvpp->First();
  pb->Invalidate();
  // Comes last because it reads the page number and page count from rvpp.
  UpdateStatus();
}

WideString TPrintPrev::ReplaceMacros(const WideString& Template, Integer PageNo) const {
  // The clock is read once, so date and time in one line belong to the same moment.
  const TDateTime now = Now();
  // In these format strings nn stands for minutes, as mm would mean the month; dddddd is the long
  // date and t the short time of the system's format.
  const WideString time = UTF8Decode(FormatDateTime("hh:nn", now));
  const WideString date = UTF8Decode(FormatDateTime("dddddd", now));
  WideString text = Template;
  // The steps run one after another on the result of the last, so on page 3 of 12
  // "[pagenumber]/[pagecount]" becomes "3/12". A macro inside an inserted title is expanded too if
  // its step comes later: a report title containing [date] gets the date, while one containing
  // [pagenumber] keeps it as it is.
  text = ReplaceAll(text, u"[pagenumber]", IntText(PageNo));
  text = ReplaceAll(text, u"[pagecount]", IntText(RVPrint1->PagesCount()));
  text = ReplaceAll(text, u"[cr]", WideString(1, u'\r'));
  text = ReplaceAll(text, u"[tab]", WideString(1, u'\t'));
  text = ReplaceAll(text, u"[reporttitle]", ReportTitleText);
  text = ReplaceAll(text, u"[notetitle]", NoteTitleText);
  text = ReplaceAll(text, u"[currentdatetime]", UTF8Decode(FormatDateTime("dddddd t", now)));
  text = ReplaceAll(text, u"[currenttime]", time);
  text = ReplaceAll(text, u"[time]", time);
  text = ReplaceAll(text, u"[currentdate]", date);
  text = ReplaceAll(text, u"[date]", date);
  return text;
}

// Draws one line outside the print area, in the page margin. The font is set up before anything is
// measured, because alignment and the header's position depend on the text's size.
void TPrintPrev::DrawLine(TCanvas* Canvas, const WideString& Text, bool Footer, const TRect& PageRect,
                          const TRect& Area) {
  const TAppSettings& s = FDm.Settings;
  TFont* font = Canvas->Font();
  font->SetName(u"Arial");
  // The font keeps its size on paper: the canvas's pixels per screen pixel.
  const double factor =
      RVPrint1->PageWidth() > 0 ? static_cast<double>(PageRect.Width()) / RVPrint1->PageWidth() : 1.0;
  const Integer size = Footer ? s.Print_footer_FontSize : s.Print_header_FontSize;
  // Points become pixels at 96 per inch and are scaled by the canvas: size 10 at factor 2 gives
  // 26.67, rounded to 27. The minus sign asks for character height rather than cell height. The
  // minimum of 1 matters at small scales, since a height of 0 would select a default size.
  font->SetHeight(-std::max(1, static_cast<Integer>(size * 96.0 / 72.0 * factor + 0.5)));
  font->SetColor(s.Print_ForceBlackFonts ? clBlack
                                         : static_cast<TColor>(Footer ? s.Print_footer_FontColor
                                                                      : s.Print_header_FontColor));
  // Starts empty, so no style remains from what was drawn on this canvas before.
  TFontStyles styles;
  if (Footer ? s.Print_footer_FontBold : s.Print_header_FontBold) styles.Include(fsBold);
  if (Footer ? s.Print_footer_FontItalic : s.Print_header_FontItalic) styles.Include(fsItalic);
  if (Footer ? s.Print_footer_FontUnderline : s.Print_header_FontUnderline) styles.Include(fsUnderline);
  if (Footer ? s.Print_footer_FontStrikeout : s.Print_header_FontStrikeout) styles.Include(fsStrikeOut);
  font->SetStyle(styles);
  // The text is drawn without a filled box behind it, so the page's background shows through.
  Canvas->SetBkMode(TRANSPARENT);
  Canvas->Brush()->SetStyle(bsClear);
  const Integer width = Canvas->TextWidth(Text);
  const Integer alignment = Footer ? s.Print_footer_alignment : s.Print_header_alignment;
  // Left is the fallback for 0 and for any value other than 1 and 2. Centring an area from 100 to
  // 700 with a text 200 wide gives (800 - 200) / 2 = 300.
  Integer x = Area.Left;
  if (alignment == 1) x = (Area.Left + Area.Right - width) / 2;
  if (alignment == 2) x = Area.Right - width;
  // The footer starts 2 below the area. The header ends 10 above it: with the area's top at 50 and
  // a text height of 12 it is drawn at 28.
  const Integer y = Footer ? Area.Bottom + 2 : Area.Top - Canvas->TextHeight(Text) - 10;
  Canvas->TextOut(x, y, Text);
  Canvas->Brush()->SetStyle(bsSolid);
}

void TPrintPrev::RVPrint1PagePrepaint(TRVPrint*, Integer PageNo, TCanvas* Canvas, bool, TRect PageRect,
                                      TRect PrintAreaRect) {
  // The show flags are read at each page, and the preview argument is not used, so paper and
  // screen get the same lines.
  const TAppSettings& s = FDm.Settings;
  if (s.Print_header_showonpage)
    DrawLine(Canvas, ReplaceMacros(PageHeaderText, PageNo), false, PageRect, PrintAreaRect);
  if (s.Print_footer_showonpage)
    DrawLine(Canvas, ReplaceMacros(PageFooterText, PageNo), true, PageRect, PrintAreaRect);
}

// ---- commands ---------------------------------------------------------------------------

void TPrintPrev::TBItem1Click(TObject*) {
  rvpp->First();
  UpdateStatus();
}

void TPrintPrev::TBItem2Click(TObject*) {
  rvpp->Last();
  UpdateStatus();
}

void TPrintPrev::TBItem3Click(TObject*) {
  rvpp->Prev();
  UpdateStatus();
}

void TPrintPrev::TBItem4Click(TObject*) {
  rvpp->Next();
  UpdateStatus();
}

void TPrintPrev::TBItem7Click(TObject*) {
  // The limit is tested before the step: 495 goes to 500, and at 500 the button does nothing.
  if (rvpp->ZoomPercent() < ZoomMax) rvpp->SetZoomPercent(rvpp->ZoomPercent() + ZoomStep);
  UpdateStatus();
}

void TPrintPrev::TBItem6Click(TObject*) {
  if (rvpp->ZoomPercent() > ZoomMin) rvpp->SetZoomPercent(rvpp->ZoomPercent() - ZoomStep);
  UpdateStatus();
}

void TPrintPrev::TBItem11Click(TObject*) {
  rvpp->SetZoomPercent(100);
  UpdateStatus();
}

void TPrintPrev::TBItem5Click(TObject*) {
  rvpp->SetZoomMode(rvzmFullPage);
  UpdateStatus();
}

void TPrintPrev::TBItem8Click(TObject*) {
  TPrintDialog* dialog = FDm.PrintDialog1;
  std::unique_ptr<TPrintDialog> own;
  // Without a shared dialog a temporary one is made, which lives until the method returns.
  if (dialog == nullptr) {
    own = std::make_unique<TPrintDialog>(nullptr);
    own->Options.Include(poPageNums);
    dialog = own.get();
  }
  // The range is set anew each time, as a shared dialog may still hold the numbers of an earlier
  // document.
  const Integer pages = RVPrint1->PagesCount();
  dialog->MinPage = 1;
  dialog->MaxPage = pages;
  dialog->FromPage = 1;
  dialog->ToPage = pages;
  if (!dialog->Execute()) return;
  // Only an explicit page range prints part of the document; any other choice prints it all.
  if (dialog->PrintRange == prPageNums)
    RVPrint1->PrintPages(dialog->FromPage, dialog->ToPage, JobTitle, dialog->Copies, dialog->Collate);
  else
    RVPrint1->Print(JobTitle, dialog->Copies, dialog->Collate);
  UpdateStatus();
}

void TPrintPrev::TBItem9Click(TObject*) {
  TPrinterSetupDialog* dialog = FDm.PrinterSetupDialog1;
  std::unique_ptr<TPrinterSetupDialog> own;
  if (dialog == nullptr) {
    own = std::make_unique<TPrinterSetupDialog>(nullptr);
    dialog = own.get();
  }
  if (!dialog->Execute()) return;
  // The paper may have changed but the margins have not, so those on RVPrint1 are kept.
  Repaginate(false);
}

void TPrintPrev::TBItem10Click(TObject*) {
  // A reference to the live settings. Nothing is written to it until the dialog has closed with
  // OK, so cancelling changes neither the settings nor the pages.
  TAppSettings& s = FDm.Settings;
  TPageSetupForm form(this);
  form.fd = FDm.fd;
  form.ShowHelpTopic = [this](const AnsiString& Topic) { FDm.ShowHelpTopic(Topic); };
  // The edits show the margins in force, which may be the caller's own rather than the stored
  // ones; OK then stores them in the settings.
  form.RzMultiEdit1->SetAsInteger(RVPrint1->LeftMarginMM);
  form.RzMultiEdit2->SetAsInteger(RVPrint1->RightMarginMM);
  form.RzMultiEdit3->SetAsInteger(RVPrint1->TopMarginMM);
  form.RzMultiEdit4->SetAsInteger(RVPrint1->BottomMarginMM);
  form.cbForceBlackFonts->SetChecked(s.Print_ForceBlackFonts);
  form.RzRadioButton1->SetChecked(!s.Print_TransparentBackground);
  form.RzRadioButton2->SetChecked(s.Print_TransparentBackground);
  auto fillFont = [](TFont* Font, Integer Size, Integer Color, bool Bold, bool Italic, bool Underline,
                     bool Strikeout) {
    Font->SetName(u"Arial");
    Font->SetSize(Size);
    Font->SetColor(static_cast<TColor>(Color));
    TFontStyles styles;
    if (Bold) styles.Include(fsBold);
    if (Italic) styles.Include(fsItalic);
    if (Underline) styles.Include(fsUnderline);
    if (Strikeout) styles.Include(fsStrikeOut);
    Font->SetStyle(styles);
  };
  form.RzCheckBox1->SetChecked(s.Print_header_showonpage);
  form.RzMultiEdit5->SetText(s.Print_header_text);
  form.SetHeaderAlignment(s.Print_header_alignment);
  // The sample panels carry the chosen fonts: they are filled here and read back after OK, so they
  // must not follow the form's font.
  form.RzPanel5->SetParentFont(false);
  fillFont(form.RzPanel5->Font(), s.Print_header_FontSize, s.Print_header_FontColor, s.Print_header_FontBold,
           s.Print_header_FontItalic, s.Print_header_FontUnderline, s.Print_header_FontStrikeout);
  form.RzCheckBox2->SetChecked(s.Print_footer_showonpage);
  form.RzMultiEdit6->SetText(s.Print_footer_text);
  form.SetFooterAlignment(s.Print_footer_alignment);
  form.RzPanel2->SetParentFont(false);
  fillFont(form.RzPanel2->Font(), s.Print_footer_FontSize, s.Print_footer_FontColor, s.Print_footer_FontBold,
           s.Print_footer_FontItalic, s.Print_footer_FontUnderline, s.Print_footer_FontStrikeout);
  form.RzPanel5->SetColor(static_cast<TColor>(s.DefScribNoteBackColor));
  form.RzPanel2->SetColor(static_cast<TColor>(s.DefScribNoteBackColor));
  form.RzMultiEdit1Change(nullptr);
  if (form.ShowModal() != mrOk) return;

  s.Print_LeftMarginMM = form.MarginMM(form.RzMultiEdit1);
  s.Print_RightMarginMM = form.MarginMM(form.RzMultiEdit2);
  s.Print_TopMarginMM = form.MarginMM(form.RzMultiEdit3);
  s.Print_BottomMarginMM = form.MarginMM(form.RzMultiEdit4);
  s.Print_ForceBlackFonts = form.cbForceBlackFonts->Checked();
  // The two radio buttons are one choice, so reading the first is enough.
  s.Print_TransparentBackground = !form.RzRadioButton1->Checked();
  auto readFont = [](const TFont* Font, Integer& Size, Integer& Color, bool& Bold, bool& Italic, bool& Underline,
                     bool& Strikeout) {
    Size = Font->Size();
    Color = static_cast<Integer>(Font->Color());
    Bold = Font->Style().Contains(fsBold);
    Italic = Font->Style().Contains(fsItalic);
    Underline = Font->Style().Contains(fsUnderline);
    Strikeout = Font->Style().Contains(fsStrikeOut);
  };
  s.Print_header_showonpage = form.RzCheckBox1->Checked();
  s.Print_header_text = form.RzMultiEdit5->Text();
  s.Print_header_alignment = form.HeaderAlignment();
  readFont(form.RzPanel5->Font(), s.Print_header_FontSize, s.Print_header_FontColor, s.Print_header_FontBold,
           s.Print_header_FontItalic, s.Print_header_FontUnderline, s.Print_header_FontStrikeout);
  s.Print_footer_showonpage = form.RzCheckBox2->Checked();
  s.Print_footer_text = form.RzMultiEdit6->Text();
  s.Print_footer_alignment = form.FooterAlignment();
  readFont(form.RzPanel2->Font(), s.Print_footer_FontSize, s.Print_footer_FontColor, s.Print_footer_FontBold,
           s.Print_footer_FontItalic, s.Print_footer_FontUnderline, s.Print_footer_FontStrikeout);
  // Renews the copies made by the constructor; without this the repagination below would draw the
  // old templates.
  PageHeaderText = s.Print_header_text;
  PageFooterText = s.Print_footer_text;
  Repaginate(true);
}

void TPrintPrev::UpdateStatus() {
  Label1->SetCaption(u"Zoom: " + IntText(rvpp->ZoomPercent()) + u"% ");
  Label2->SetCaption(u"Page " + IntText(rvpp->PageNo()) + u" of " + IntText(rvpp->PagesCount()));
  // While this is set gbPositionUserChange returns at once, so moving the bar here cannot turn a
  // page or call this method again.
  UpdatingStatus = true;
  // The position goes to 1 before the maximum changes, so it cannot exceed a smaller new maximum.
  // An empty preview still gets a maximum of 1, equal to the bar's minimum.
  gbPosition->SetPosition(1);
  gbPosition->SetMax(std::max(1, rvpp->PagesCount()));
  gbPosition->SetPosition(rvpp->PageNo());
  UpdatingStatus = false;
  // The strip marks the current page, so it is redrawn when that page may have changed.
  pb->Invalidate();
}

void TPrintPrev::rvppZoomChanged(TObject*) { UpdateStatus(); }

void TPrintPrev::gbPositionUserChange(TObject*) {
  if (UpdatingStatus) return;
  rvpp->SetPageNo(gbPosition->Position());
  UpdateStatus();
}

void TPrintPrev::gbVolumeUserChange(TObject*) {
  rvpp->SetZoomPercent(gbVolume->Position());
  UpdateStatus();
}

// ---- the thumbnail strip ---------------------------------------------------------------

Integer TPrintPrev::ThumbScale() const {
  // The scale is a whole percentage that fits a page into 76 pixels: a page 800 wide gives 7600 /
  // 800 = 9. It is 0 when there is no page width, which callers treat as nothing to draw.
  const Integer w = RVPrint1->PageWidth();
  return w > 0 ? 76 * 100 / w : 0;
}

// The rounded scale can make this less than 76: 800 * 9 / 100 is 72.
Integer TPrintPrev::ThumbWidth() const { return RVPrint1->PageWidth() * ThumbScale() / 100; }

// Adds 2 to the scaled height, so a page 1100 high takes 99 + 2 = 101. Without a page the result
// is just 2, which ThumbPageAt uses as its sign of no pages.
Integer TPrintPrev::ThumbCellHeight() const { return RVPrint1->PageHeight() * ThumbScale() / 100 + 2; }

// Converts a point in the strip to a page number, or -1 beside the thumbnails or past the last
// one. With cells of 101 and the strip scrolled by 100, Y = 150 gives 250 / 101 + 1 = page 3.
Integer TPrintPrev::ThumbPageAt(Integer X, Integer Y) const {
  const Integer cell = ThumbCellHeight();
  if (cell <= 2 || X < 0 || X >= ThumbWidth()) return -1;
  const Integer offset = static_cast<Integer>(RangeBar1->Position());
  const Integer y = Y + offset;
  if (y < 0) return -1;
  const Integer page = y / cell + 1;
  return page <= RVPrint1->PagesCount() ? page : -1;
}

void TPrintPrev::pbPaintBuffer(TObject*) {
  TBitmap32& buffer = *pb->Buffer();
  buffer.Clear(Color32(ThemeBtnFace));
  const Integer pages = RVPrint1->PagesCount();
  const Integer scale = ThumbScale();
  if (pages <= 0 || scale <= 0) return;
  const Integer thumbW = ThumbWidth(), cell = ThumbCellHeight();
  // The length of the strip follows the page count and the thumbnail size, both of which a
  // repagination can change.
  RangeBar1->SetRange(pages * cell);
  const Integer offset = static_cast<Integer>(RangeBar1->Position());
  buffer.Font()->SetName(u"Tahoma");
  buffer.Font()->SetHeight(-16);
  buffer.Font()->SetStyle({fsBold});
  const TColor32 highlight = Color32(ThemeHighlight);
  // One bitmap serves all thumbnails; it is cleared before each page.
  TBitmap32 page;
  for (Integer p = 1; p <= pages; ++p) {
    const Integer top = (p - 1) * cell;
    // Skips pages that lie wholly above the visible part. With cells of 101 scrolled by 250, pages
    // 1 and 2 end at 101 and 202 and are skipped, and page 3 starts at -48.
    if (top + cell < offset) continue;
    const Integer y = top - offset;
    const TRect r{0, y, thumbW, y + cell};
    page.SetSize(thumbW, cell);
    page.Clear(Gray32(0xFF));
    RVPrint1->DrawPage(p, page.Canvas(), 0, 0, scale / 100.0, true);
    // Drawing through the canvas may still be queued, and it must be finished before the pixels
    // are copied directly.
    page.Canvas()->Flush();
    page.DrawTo(buffer, r.Left, r.Top);
    buffer.FrameRectS(r, Color32(clBlack));
    if (p == rvpp->PageNo()) {
      // The current page gets a tint of about a quarter strength over its content, while the page
      // under the mouse gets only the frame.
      buffer.FillRectTS(r, SetAlpha(highlight, 0x40));
      buffer.FrameRectS(r, highlight);
    }
    if (p == pb->Tag()) buffer.FrameRectS(r, highlight);
    buffer.RenderText(2, r.Bottom - 20, IntText(p), SetAlpha(Color32(clBlack), 0x88));
    // Stops at the first thumbnail that starts below the visible part, so a long document does not
    // draw all its pages at each paint.
    if (y >= buffer.Height()) break;
  }
}

void TPrintPrev::pbMouseMove(TObject*, TShiftState, Integer X, Integer Y) {
  pb->SetTag(-1);
  pb->SetTag(ThumbPageAt(X, Y));
  pb->Invalidate();
}

void TPrintPrev::pbClick(TObject*) {
  const auto page = static_cast<Integer>(pb->Tag());
  // The tag may be -1, or date from before a repagination that left fewer pages, so it is checked
  // against the present count.
  if (page < 1 || page > RVPrint1->PagesCount()) return;
  rvpp->SetPageNo(page);
  UpdateStatus();
}

// ---- window life -----------------------------------------------------------------------

void TPrintPrev::FormShow(TObject*) {
  const std::pair<TSpTBXItem*, Integer> groups[] = {{TBItem1, 1}, {TBItem2, 3},  {TBItem3, 1},  {TBItem4, 3},
                                                     {TBItem7, 1}, {TBItem6, 2},  {TBItem11, 2}, {TBItem5, 3},
                                                     {TBItem9, 1}, {TBItem8, 3}};
  for (const auto& [item, kind] : groups) item->SetCustomPosDrawType(kind);
  for (TArrowBar* bar : std::initializer_list<TArrowBar*>{gbPosition, gbVolume, RangeBar1}) {
    bar->SetStyle(rbsMac);
    bar->SetBorderColor(Theme3DDkShadow);
    bar->SetButtonColor(ThemeBtnFace);
    bar->SetHandleColor(ThemeBtnFace);
    bar->SetHighLightColor(ThemeBtnHighlight);
    bar->SetShadowColor(ThemeBtnShadow);
  }
  // Only the two sliders in the bottom panel get the round handle and the track; the strip's
  // scroll bar keeps just the shared colours.
  for (TArrowBar* bar : std::initializer_list<TArrowBar*>{gbPosition, gbVolume}) {
    bar->SetRoundedHandle(true);
    bar->SetTrackKind(1);
    bar->SetTrackFill(false);
    bar->SetTrackColor(ThemeInfoBk);
    bar->SetLabelScale(0);
  }
  Label1->SetTop(gbVolume->Top() + 1);
  UpdateStatus();
  rvpp->UpdateView();
}

void TPrintPrev::FormClose(TObject*, TCloseAction&) { SaveWindowSettings(); }

void TPrintPrev::LoadWindowSettings() {
  TplixRegistry settings(FDm.Folders().SettingsFileName());
  // The section is not created for reading, so on a first run the constructor's size and position
  // stand.
  if (!settings.OpenKey(SettingsSection, false)) return;
  // A maximized window does not take the stored bounds. Otherwise each value is optional, and a
  // missing one leaves the default.
  if (settings.ValueExists("Maximized") && settings.ReadBool("Maximized")) {
    SetWindowState(wsMaximized);
  } else {
    if (settings.ValueExists("Top")) SetTop(settings.ReadInteger("Top"));
    if (settings.ValueExists("Left")) SetLeft(settings.ReadInteger("Left"));
    if (settings.ValueExists("Width")) SetWidth(settings.ReadInteger("Width"));
    if (settings.ValueExists("Height")) SetHeight(settings.ReadInteger("Height"));
  }
  if (settings.ValueExists("ZoomPercent")) rvpp->SetZoomPercent(settings.ReadInteger("ZoomPercent"));
  settings.CloseKey();
}

void TPrintPrev::SaveWindowSettings() {
  TplixRegistry settings(FDm.Folders().SettingsFileName());
  if (!settings.OpenKey(SettingsSection, true)) return;
  // The bounds of a maximized window are not written, so those stored earlier for the normal state
  // are not overwritten with the full screen's.
  if (WindowState() == wsMaximized) {
    settings.WriteBool("Maximized", true);
  } else {
    settings.WriteInteger("Top", Top());
    settings.WriteInteger("Left", Left());
    settings.WriteInteger("Width", Width());
    settings.WriteInteger("Height", Height());
    settings.WriteBool("Maximized", false);
  }
  // The zoom is stored as a plain percentage, so a window closed in the fit mode reopens at that
  // number.
  settings.WriteInteger("ZoomPercent", rvpp->ZoomPercent());
  settings.CloseKey();
}

// ---- the protocol -------------------------------------------------------------------------

void RunPrintPreview(Tdm& Dm, TComponent* Owner, Integer Mode, const std::function<void(TPrintPrev& Preview)>& Fill,
                     const TPrintMargins* OwnMargins) {
  // Checked before anything is built, because the page sizes come from the printer; the fill step
  // is not run in that case.
  if (!IsPrinterInstalled()) {
    ShowMessageBox(mkError, NoDefaultPrinterText, "");
    return;
  }
  SetBusyCursor(true);
  // Declared outside the try block so that the window outlives it; it is destroyed on return, or
  // while an exception leaves.
  std::unique_ptr<TPrintPrev> preview;
  try {
    preview = std::make_unique<TPrintPrev>(Owner, Dm);
    preview->prve->Clear();
    if (Fill) Fill(*preview);
    // AddRichView leaves its content unformatted, so the document is formatted here whatever the
    // fill step did.
    preview->prve->Format();
    // The caller's margins go straight to RVPrint1, and Repaginate then gets false so that it does
    // not replace them with those of the settings.
    if (OwnMargins != nullptr) {
      preview->RVPrint1->TransparentBackground = Dm.Settings.Print_TransparentBackground;
      preview->RVPrint1->LeftMarginMM = OwnMargins->Left;
      preview->RVPrint1->RightMarginMM = OwnMargins->Right;
      preview->RVPrint1->TopMarginMM = OwnMargins->Top;
      preview->RVPrint1->BottomMarginMM = OwnMargins->Bottom;
    }
    preview->Repaginate(OwnMargins == nullptr);
  } catch (...) {
    // The cursor is put back before the exception goes on to the caller.
    SetBusyCursor(false);
    throw;
  }
  SetBusyCursor(false);
  preview->SetShowHint(Application->ShowHint());
  preview->TBItem1Click(nullptr);
  // Mode 0 shows the window and waits until it closes. Mode 1 opens the print dialog without
  // showing the window. Any other value does neither.
  if (Mode == 0)
    preview->ShowModal();
  else if (Mode == 1)
    preview->TBItem8Click(nullptr);
}

namespace {
// Its initializer performs the registration while the program's static objects are being set up,
// so no explicit call is needed.
const bool Registered = (RegisterPrintPreview(), true);
}  // namespace

void RegisterPrintPreview() {
  (void)Registered;
  SetPrintPreviewRunner([](Tdm& Dm, TComponent* Owner, Integer Mode, const TPrintFillStep& Fill) {
    // Fill is captured by reference, which holds because RunPrintPreview calls it before
    // returning. The wrapper itself is never empty, so an empty step has to be tested inside it.
    RunPrintPreview(Dm, Owner, Mode, [&Fill](TPrintPrev& Preview) {
      if (Fill) Fill(Preview);
    });
  });
}
