/*
 * Builds a wizard window in code and runs imports from files and exports to files through it. A
 * number, the step, drives everything: ShowStep looks it up in a table for the header text and the
 * Back and Next steps, activates the matching tabless sheet and presets its controls. On menu
 * pages Next turns the checked radio button into a step; on file pages the Start handlers read
 * FCurrentStep and hand the work to a reader or writer chosen by step and file extension or
 * format. The folder and resource buttons hold state: a folder id in Tag, a resource id in Hint.
 */
#include "tools/import/uImportExportForm.h"

#include <algorithm>
#include <exception>

#include "controls/PlixControls.h"
#include "controls/PlixEdit.h"
#include "controls/plixRegistry.h"
#include "controls/uluDynaMess.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/ImportFileDialog.h"
#include "datamodule/Lookups.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FieldTypes.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/toolbar/SpTBXControls.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/vcard/IdVCard.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/Files.h"
#include "datamodule/NavigationTree.h"
#include "tools/import/ExportWriters.h"
#include "tools/import/ICalendarImport.h"
#include "tools/import/MailFileImport.h"
#include "tools/import/uImportCSVForm.h"

namespace {

// Settings key for the window position and the two export dates. FormCloseQuery writes under it
// and FormCreate reads it back, so another name would lose what earlier runs stored.
constexpr const char* WizSettingsKey = "ImportExportForm";
// Rights beside the data module's own (calendar, tasks, bookmarks, export).
constexpr Integer RightAccessContacts = 2, RightAccessMessages = 9, RightAccessResources = 12, RightImport = 13,
                  RightAccessFinance = 103;

// Null until RegisterVCardColumnMapper is called, and shared by all instances of the wizard.
// ImportVCardFile throws while it is null.
TVCardColumnMapper VCardMapper = nullptr;

// ---- the wizard's pictures ----------------------------------------------------------

// What each picture shows: the header's data store with a sheet going in,
// the start page's store with data going in and coming out, the finished
// page's store with a tick.
enum class WizTPicture { Header, Start, Finished };

// Fixed colours that do not follow the theme. The edge colour also outlines the arrows, so
// changing it affects more than the store.
constexpr TColor WizStoreBody = static_cast<TColor>(RGB(70, 120, 190));
constexpr TColor WizStoreTop = static_cast<TColor>(RGB(140, 180, 230));
constexpr TColor WizStoreEdge = static_cast<TColor>(RGB(30, 60, 110));
constexpr TColor WizArrow = static_cast<TColor>(RGB(230, 140, 30));
constexpr TColor WizTick = static_cast<TColor>(RGB(40, 160, 60));

// A cylinder filling R: a body between two ellipses, the top one lighter.
void WizPaintStore(TCanvas* Canvas, const TRect& R) {
  // The ellipses take a fifth of the height but at least 4 pixels, so they stay visible in a low
  // picture. In the 48 pixel high header picture the store runs from 19 to 48, which gives 29 / 5
  // = 5.
  const Integer cap = std::max<Integer>(4, (R.Bottom - R.Top) / 5);
  Canvas->Pen()->SetColor(WizStoreEdge);
  Canvas->Pen()->SetWidth(1);
  Canvas->Brush()->SetStyle(bsSolid);
  Canvas->Brush()->SetColor(WizStoreBody);
  // The bottom ellipse goes first because the body painted next must cover its upper half, leaving
  // the lower curve as the visible rim.
  Canvas->Ellipse(R.Left, R.Bottom - cap, R.Right, R.Bottom);
  // With the pen in the body's colour the rectangle's own outline does not cut a dark line across
  // the bottom ellipse. The two sides are drawn separately below in the edge colour.
  Canvas->Pen()->SetColor(WizStoreBody);
  Canvas->Rectangle(R.Left, R.Top + cap / 2, R.Right, R.Bottom - cap / 2);
  Canvas->Pen()->SetColor(WizStoreEdge);
  Canvas->MoveTo(R.Left, R.Top + cap / 2);
  Canvas->LineTo(R.Left, R.Bottom - cap / 2);
  // One pixel inside, because R.Right itself is already outside the filled shape.
  Canvas->MoveTo(R.Right - 1, R.Top + cap / 2);
  Canvas->LineTo(R.Right - 1, R.Bottom - cap / 2);
  // The lid comes last so that it hides the straight upper edge of the body.
  Canvas->Brush()->SetColor(WizStoreTop);
  Canvas->Ellipse(R.Left, R.Top, R.Right, R.Top + cap);
}

// A downward arrow filling R.
void WizPaintArrowDown(TCanvas* Canvas, const TRect& R) {
  // For R from (0, 0) to (60, 40) this gives w = 60, h = 40 and mid = 30: a shaft from x = 20 to
  // 40, a head that starts at y = 20 and a tip at (30, 40).
  const Integer w = R.Right - R.Left, h = R.Bottom - R.Top, mid = R.Left + w / 2;
  Canvas->Pen()->SetColor(WizStoreEdge);
  Canvas->Brush()->SetColor(WizArrow);
  // Seven points, clockwise from the shaft's upper left corner. The shaft is a third of the width,
  // and the head fills the lower half at full width.
  Canvas->Polygon({{mid - w / 6, R.Top},
                   {mid + w / 6, R.Top},
                   {mid + w / 6, R.Top + h / 2},
                   {R.Right, R.Top + h / 2},
                   {mid, R.Bottom},
                   {R.Left, R.Top + h / 2},
                   {mid - w / 6, R.Top + h / 2}});
}

// Works out the shapes from the box size, so a picture scales with its box. The rectangles built
// here are true corners (left, top, right, bottom), unlike those handed to the WizNew helpers.
// Multiplying before dividing keeps the integer results close: 44 * 3 / 4 is 33.
void WizPaintPicture(TCanvas* Canvas, Integer Width, Integer Height, WizTPicture Picture) {
  switch (Picture) {
    case WizTPicture::Header:
      // In the 44 by 48 header box the arrow covers (11, 0) to (33, 19) and the store (5, 19) to
      // (38, 48), so the tip meets the lid.
      WizPaintArrowDown(Canvas, {Width / 4, 0, Width * 3 / 4, Height * 2 / 5});
      WizPaintStore(Canvas, {Width / 8, Height * 2 / 5, Width * 7 / 8, Height});
      break;
    case WizTPicture::Start:
      // In a box 190 high the upper arrow ends at 38, the store spans 47 to 142 and the lower
      // arrow starts at 152, which leaves small gaps between the three.
      WizPaintArrowDown(Canvas, {Width / 4, 0, Width * 3 / 4, Height / 5});
      WizPaintStore(Canvas, {Width / 10, Height / 4, Width * 9 / 10, Height * 3 / 4});
      WizPaintArrowDown(Canvas, {Width / 4, Height * 4 / 5, Width * 3 / 4, Height});
      break;
    case WizTPicture::Finished: {
      WizPaintStore(Canvas, {0, Height / 5, Width * 3 / 4, Height});
      // The tick over the store's right side.
      Canvas->Pen()->SetColor(WizTick);
      // Set after the store, since WizPaintStore puts the width back to 1. A box 96 wide gets a
      // stroke of 8 pixels, and a small one still gets 3.
      Canvas->Pen()->SetWidth(std::max<Integer>(3, Width / 12));
      // In a 96 by 120 box the stroke runs from (38, 60) down to (57, 84) and up to (94, 12).
      Canvas->MoveTo(Width * 2 / 5, Height / 2);
      Canvas->LineTo(Width * 3 / 5, Height * 7 / 10);
      Canvas->LineTo(Width - 2, Height / 10);
      // WizPaintArrowDown sets no pen width of its own and would draw with whatever thick pen was
      // left on the canvas.
      Canvas->Pen()->SetWidth(1);
      break;
    }
  }
}

// Creates a box that repaints its picture on demand, with no bitmap kept. Owner is responsible for
// freeing the box, so callers may hold the plain pointer.
TPaintBox* WizNewPicture(TComponent* Owner, TWinControl* Parent, const char* Name, const TRect& Bounds,
                         WizTPicture Picture) {
  auto* box = new TPaintBox(Owner);
  box->SetName(Name);
  box->SetParent(Parent);
  // Right and Bottom carry the width and height here, not the opposite corner.
  box->SetBounds(Bounds.Left, Bounds.Top, Bounds.Right, Bounds.Bottom);
  // Reads the size at paint time, so a resized box gets a picture that fits. The captured box
  // pointer stays valid because the handler is a member of that same box.
  box->OnPaint = [box, Picture](TObject*) { WizPaintPicture(box->Canvas(), box->Width(), box->Height(), Picture); };
  return box;
}

// One wizard step: its text and its neighbours. A step without an entry has no page, and ShowStep
// then leaves Back and Next disabled.
struct WizTStepText {
  Integer Step;
  // Points to a literal in the table, so nothing here is owned or freed.
  const char16_t* Header;
  // The step Back opens, or -1 to disable Back. On the finished step this value is ignored in
  // favour of the step that was open before.
  Integer Back;
  // The step Next opens, or -1 to disable Next. The menu steps 2, 42 and 59 name themselves, which
  // keeps Next enabled until actNextExecute replaces the value with the chosen step.
  Integer Next;
};

// The header texts and the Back and Next of every step with a page.
const WizTStepText WizStepTexts[] = {
    {0, u"This will enable you to import or export data into, or out of, your Vellumix database.", -1, -1},
    {1,
     u"The data operation is now complete. Either click on Next to go to the start and import and export more data "
     u"or click on Close to exit this facility.",
     -1, 0},
    {2, u"This will enable you to import or export data from Vellumix directly to Outlook 2000+.", 0, 2},
    {9, u"This will Import Events from Outlook 2000+ to Vellumix.", 2, 10},
    {10,
     u"This will Import Events from Outlook 2000+ to Vellumix. Specify any further options then click on \"Start\" "
     u"to begin importing.",
     9, -1},
    {11, u"This will Import Tasks from Outlook 2000+ to Vellumix.", 2, 12},
    {12,
     u"This will Import Tasks from Outlook 2000+ to Vellumix. Specify any further options then click on \"Start\" "
     u"to begin importing.",
     11, -1},
    {13, u"This will Import Contacts from Outlook 2000+ to Vellumix.", 2, 14},
    {14,
     u"This will Import Contacts from Outlook 2000+ to Vellumix. Specify any further options then click on \"Start\" "
     u"to begin importing.",
     13, -1},
    {19, u"This will Export Vellumix Events to Outlook 2000+.", 2, 20},
    {20,
     u"This will Export Vellumix Events to Outlook 2000+. Specify any further options then click on \"Start\" to "
     u"begin exporting.",
     19, -1},
    {21, u"This will Export Vellumix Tasks to Outlook 2000+.", 2, 22},
    {22,
     u"This will Export Vellumix Tasks to Outlook 2000+. Specify any further options then click on \"Start\" to "
     u"begin exporting.",
     21, -1},
    {23, u"This will Export Vellumix Contacts to Outlook 2000+.", 2, 24},
    {24,
     u"This will Export Vellumix Contacts to Outlook 2000+. Specify any further options then click on \"Start\" to "
     u"begin exporting.",
     23, -1},
    {42, u"This will enable you to import data into Vellumix from a file on a disk.", 0, 42},
    {43,
     u"Import of Calendar Events from a file. First choose an appropriate Calendar Resource to hold the new records. "
     u"Click on Browse to choose a file. Some files, such as CSV, may require further options. These will be shown "
     u"after you click on Start.",
     42, -1},
    {44,
     u"Import of Tasks from a file. First choose an appropriate Vellumix folder, to hold the new Tasks. Click on "
     u"Browse to choose a file. Some files, such as CSV, will require further options. These will be shown after "
     u"you click on Start.",
     42, -1},
    {45,
     u"Import of Contacts from a file. First choose an appropriate Vellumix folder to hold the new Contacts. Click on "
     u"Browse to choose a file. Some files, such as CSV, will require further options. These will be shown after "
     u"you click on Start.",
     42, -1},
    {46,
     u"Import of Resources from a file. First choose an appropriate Vellumix folder, to hold the new Resources. Click "
     u"on Browse to choose a file. Some files, such as CSV, will require further options. These will be shown after "
     u"you click on Start.",
     42, -1},
    {47,
     u"Import of Mail Messages from a file. First choose an appropriate Vellumix folder, to hold the new Messages. "
     u"Click on Browse to choose a file. Some files, such as CSV, will require further options. These will be shown "
     u"after you click on Start.",
     42, -1},
    {48,
     u"Import of Bookmarks from a file. First choose an appropriate Vellumix folder, to hold the new Bookmarks. Click "
     u"on Browse to choose a file. Some files, such as CSV, will require further options. These will be shown after "
     u"you click on Start.",
     42, -1},
    {51,
     u"Import of Finance Transactions from a file. First choose an appropriate Vellumix folder, to hold the new "
     u"Transactions. Click on Browse to choose a file. Some files, such as CSV, will require further options. These "
     u"will be shown after you click on Start.",
     42, -1},
    {59, u"This will enable you to export data from Vellumix to disk.", 0, 59},
    {60,
     u"Export of Calendar Events to a file. First choose the appropriate options. Click on Browse to choose a new "
     u"file, then click on Start.",
     59, -1},
    {61,
     u"Export of Tasks to a file. First choose the appropriate options. Click on Browse to choose a new file, then "
     u"click on Start.",
     59, -1},
    {62,
     u"Export of Contacts to a file. First choose the appropriate options. Click on Browse to choose a new file, "
     u"then click on Start.",
     59, -1},
    {63,
     u"Export of Resources to a file. First choose the appropriate options. Click on Browse to choose a new file, "
     u"then click on Start.",
     59, -1},
    {64,
     u"Export of Mail Messages to a file. First choose the appropriate options. Click on Browse to choose a new "
     u"file, then click on Start.",
     59, -1},
    {65,
     u"Export of Bookmarks to a file. First choose the appropriate options. Click on Browse to choose a new file, "
     u"then click on Start.",
     59, -1},
};

// Returns a pointer into the static table, or null for a number without a page, such as 3 or 49.
const WizTStepText* WizFindStep(Integer Step) {
  for (const WizTStepText& s : WizStepTexts)
    if (s.Step == Step) return &s;
  return nullptr;
}

// The folder chooser's codes of a step: top folder type, folder type, the
// section whose folder last used presets the button, and the message of a
// folder-less choice.
struct WizTStepFolder {
  // Holds an import step. Export steps reach their row through WizImportStepOf.
  Integer Step;
  // Handed to ChooseFolder together with FolderType, to choose which folders the user is offered.
  Integer TopType;
  Integer FolderType;
  // Index into the data module's SectionForms. After an import, RefreshSection uses it to find the
  // window whose folder tree must be updated.
  Integer Section;
  // Shown by plixButton2Click when the chooser comes back with folder 0.
  const char16_t* NoFolder;
};

// The event steps 43 and 60 have no row, since events belong to a resource and not to a folder.
// Callers take the missing row as the sign that no folder is needed.
const WizTStepFolder WizStepFolders[] = {
    {44, 300, 301, SectionTasks, u"Please choose a Vellumix Tasks folder to place the new data into."},
    {45, 600, 601, SectionContacts, u"Please choose a Vellumix Contacts folder to place the new data into."},
    {46, 1500, 1501, SectionResources, u"Please choose a Vellumix Resources folder to place the new data into."},
    {47, 1300, 1301, SectionMessages, u"Please choose a Vellumix Messages folder to place the new data into."},
    {48, 1100, 1101, SectionBookmarks, u"Please choose a Vellumix Bookmarks folder to place the new data into."},
    {51, 1700, 1730, SectionFinance, u"Please choose a Vellumix Finance folder to place the new data into."},
};

// The import step whose folder codes an export step shares.
Integer WizImportStepOf(Integer Step) {
  // Export step 62, for instance, maps to 45, so exporting contacts offers the same folder types
  // as importing them. A new export step with a folder needs a case here.
  switch (Step) {
    case 61: return 44;
    case 62: return 45;
    case 63: return 46;
    case 64: return 47;
    case 65: return 48;
    // Import steps map to themselves. So does 60, for which WizFindFolder then finds no row.
    default: return Step;
  }
}

// Accepts import and export steps alike. Null means the step does not work with a folder, as with
// events.
const WizTStepFolder* WizFindFolder(Integer Step) {
  const Integer step = WizImportStepOf(Step);
  for (const WizTStepFolder& f : WizStepFolders)
    if (f.Step == step) return &f;
  return nullptr;
}

// Gives the folder id used to preset the chooser button. Step 64 becomes 47 and so yields the last
// mail folder.
Integer WizLastFolderOf(const Tdm& D, Integer Step) {
  const TDatabaseState& s = D.DatabaseState;
  switch (WizImportStepOf(Step)) {
    case 44: return s.LastTaskFolderId;
    case 45: return s.LastContactFolderId;
    case 46: return s.LastResourceFolderId;
    case 47: return s.LastMailFolderId;
    case 48: return s.LastBookmarkFolderId;
    case 51: return s.LastFinanceFolderId;
    // The callers accept ids from 1 upwards, so 0 stands for no folder.
    default: return 0;
  }
}

// What the export page needs to know about one kind of record, mainly for the captions that carry
// record counts.
struct WizTExportSection {
  Integer Step;
  // Name passed to FDm.Table so that SetUpExportPage can count the records.
  const char* Table;
  // Used when the count is 1, as in "The 1 Contact"; other counts take Plural.
  const char16_t* Singular;
  const char16_t* Plural;
  // Index into SectionForms, used to find the list whose selected or shown rows can be exported.
  Integer Section;
};

// SetUpExportPage dereferences its lookup without a check, so each step from 60 to 65 must keep a
// row. Finance can be imported but has no export step and thus no row.
const WizTExportSection WizExportSections[] = {
    {60, "DayViewEvents", u"Event", u"Events", 1},
    {61, "TaskEvents", u"Task", u"Tasks", SectionTasks},
    {62, "Contacts", u"Contact", u"Contacts", SectionContacts},
    {63, "Resources", u"Resource", u"Resources", SectionResources},
    {64, "EmailList", u"Message", u"Messages", SectionMessages},
    {65, "Bookmarks", u"Bookmark", u"Bookmarks", SectionBookmarks},
};

// Null for a step outside 60 to 65.
const WizTExportSection* WizFindExportSection(Integer Step) {
  for (const WizTExportSection& s : WizExportSections)
    if (s.Step == Step) return &s;
  return nullptr;
}

WideString WizNumW(Int64 Value) { return UTF8Decode(IntToStr(Value)); }

// The extension of a file name, with its dot; empty when the name part has
// none.
WideString WizFileExt(const WideString& Name) {
  // Only a dot in the last path part counts. "/data/a.tar.gz" gives ".gz", while "/data/v1.2/list"
  // gives nothing because its last dot lies before the last slash. A name of just ".csv" is all
  // extension, which plixButton4Click relies on to spot a missing name.
  const size_t slash = Name.find_last_of(u'/');
  const size_t dot = Name.find_last_of(u'.');
  if (dot == WideString::npos || (slash != WideString::npos && dot < slash)) return WideString();
  return Name.substr(dot);
}

// The name with its extension replaced by Ext (appended when it has none).
WideString WizReplaceExt(const WideString& Name, const WideString& Ext) {
  // "/out/list.csv" with ".ics" becomes "/out/list.ics". An empty name becomes just ".ics".
  return Name.substr(0, Name.size() - WizFileExt(Name).size()) + Ext;
}

// As in the other WizNew helpers, B holds left, top, width and height, the position is relative to
// Parent, and Owner frees the control.
TplixButton* WizNewButton(TComponent* Owner, TWinControl* Parent, TRect B, const WideString& Caption) {
  auto* b = new TplixButton(Owner);
  b->SetParent(Parent);
  b->SetBounds(B.Left, B.Top, B.Right, B.Bottom);
  b->SetCaption(Caption);
  return b;
}

TLabel* WizNewLabel(TComponent* Owner, TWinControl* Parent, TRect B, const WideString& Caption) {
  auto* l = new TLabel(Owner);
  l->SetParent(Parent);
  // With automatic sizing off the label keeps the box it was given, and a long text such as a
  // step's header wraps inside it instead of widening the label.
  l->SetAutoSize(false);
  l->SetWordWrap(true);
  l->SetBounds(B.Left, B.Top, B.Right, B.Bottom);
  l->SetCaption(Caption);
  return l;
}

TplixGroupBox* WizNewGroup(TComponent* Owner, TWinControl* Parent, TRect B, const WideString& Caption) {
  auto* g = new TplixGroupBox(Owner);
  g->SetParent(Parent);
  g->SetBounds(B.Left, B.Top, B.Right, B.Bottom);
  g->SetCaption(Caption);
  return g;
}

// Radio buttons exclude one another within the same parent, so Parent also decides which choices
// belong together.
TplixRadioButton* WizNewRadio(TComponent* Owner, TWinControl* Parent, TRect B, const WideString& Caption) {
  auto* r = new TplixRadioButton(Owner);
  r->SetParent(Parent);
  r->SetBounds(B.Left, B.Top, B.Right, B.Bottom);
  r->SetCaption(Caption);
  return r;
}

TplixCheckBox* WizNewCheck(TComponent* Owner, TWinControl* Parent, TRect B, const WideString& Caption) {
  auto* c = new TplixCheckBox(Owner);
  c->SetParent(Parent);
  c->SetBounds(B.Left, B.Top, B.Right, B.Bottom);
  c->SetCaption(Caption);
  return c;
}

TVirtualStringTree* WizNewTree(TComponent* Owner, TWinControl* Parent, TRect B) {
  auto* t = new TVirtualStringTree(Owner);
  t->SetParent(Parent);
  t->SetBounds(B.Left, B.Top, B.Right, B.Bottom);
  return t;
}

TSpTBXProgressBar* WizNewProgress(TComponent* Owner, TWinControl* Parent, TRect B) {
  auto* p = new TSpTBXProgressBar(Owner);
  p->SetParent(Parent);
  p->SetBounds(B.Left, B.Top, B.Right, B.Bottom);
  return p;
}

TplixEdit* WizNewEdit(TComponent* Owner, TWinControl* Parent, TRect B) {
  auto* e = new TplixEdit(Owner);
  e->SetParent(Parent);
  e->SetBounds(B.Left, B.Top, B.Right, B.Bottom);
  return e;
}

// The cards of a vCard file's lines: each BEGIN:VCARD to its END:VCARD
// (cards inside a card, as an agent, stay in theirs).
std::vector<std::vector<AnsiString>> WizSplitCards(const TStringList& Lines) {
  // Counts nesting to find where the outer card ends. The lines BEGIN, BEGIN, END, END take depth
  // through 1, 2, 1, 0 and give one card of four lines.
  std::vector<std::vector<AnsiString>> cards;
  std::vector<AnsiString> card;
  Integer depth = 0;
  for (Integer i = 0; i < Lines.Count(); ++i) {
    const AnsiString line = Lines.Strings(i);
    // The markers are recognised in any letter case and with blanks around them, while the line
    // itself is stored unchanged for the parser.
    const AnsiString key = UpperCase(Trim(line));
    // Raised before the line is stored, so the opening line becomes part of its card. Lines
    // between cards meet depth 0 and are skipped.
    if (key == "BEGIN:VCARD") ++depth;
    if (depth > 0) card.push_back(line);
    // The check for depth > 0 comes before the decrement, so a stray END:VCARD cannot push the
    // count below zero. A card still open at the end of the file is not added.
    if (key == "END:VCARD" && depth > 0 && --depth == 0) {
      cards.push_back(std::move(card));
      // A vector that was moved from has unspecified contents, so it is emptied before the next
      // card collects lines in it.
      card.clear();
    }
  }
  return cards;
}

}  // namespace

// Must run before a vCard import. A later call replaces the earlier mapper.
void RegisterVCardColumnMapper(TVCardColumnMapper Mapper) { VCardMapper = Mapper; }

// Dereferences the global data module, which therefore has to exist before the wizard is created
// this way.
TImportExportForm::TImportExportForm(TComponent* AOwner) : TImportExportForm(AOwner, *dm) {}

// The order matters: the pages are built first, because FormCreate at the end sets rights, stored
// dates and the first step on their controls.
TImportExportForm::TImportExportForm(TComponent* AOwner, Tdm& Dm) : TWinMagnetForm(AOwner), FDm(Dm) {
  SetName("ImportExportForm");
  SetCaption(u"Import / Export");
  SetPosition(poScreenCenter);
  SetBorderStyle(bsSingle);
  SetClientWidth(DesignedClientWidth);
  SetClientHeight(DesignedClientHeight);
  BuildPages();
  // The handlers are attached in code, as no form file does it.
  OnShow = [this](TObject* Sender) { FormShow(Sender); };
  OnCloseQuery = [this](TObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };
  Loaded();
  // Called directly, once the controls exist.
  FormCreate(this);
}

TImportExportForm::~TImportExportForm() = default;

// Creates all controls and wires their handlers; meant to run once. The form owns everything made
// here, so the member pointers are plain and need no deleting. Positions are fixed pixels relative
// to each parent.
void TImportExportForm::BuildPages() {
  const Integer w = DesignedClientWidth;
  HeaderPanel = new TPanel(this);
  HeaderPanel->SetParent(this);
  HeaderPanel->SetBounds(0, 0, w, 64);
  HeaderPanel->SetBevelOuter(bvNone);
  // The label ends at w - 68 and the picture starts at w - 56, so the text stops 12 pixels short
  // of it.
  HeaderText = WizNewLabel(this, HeaderPanel, {12, 8, w - 80, 50}, WideString());
  imgHeader = WizNewPicture(this, HeaderPanel, "imgHeader", {w - 56, 8, 44, 48}, WizTPicture::Header);

  PageControl1 = new TPageControl(this);
  PageControl1->SetParent(this);
  // Starts right under the 64 pixel header and is 345 high, so it ends at 409. The command bar
  // counts on both numbers.
  PageControl1->SetBounds(0, 64, w, 345);
  auto page = [this](const char* Name) {
    auto* sheet = new TTabSheet(this);
    sheet->SetName(Name);
    // Hidden before the sheet joins the page control, so no tabs appear and the user can change
    // pages only through the steps.
    sheet->SetTabVisible(false);
    sheet->SetPageControl(PageControl1);
    return sheet;
  };
  tsBegin = page("tsBegin");
  tsImportFinished = page("tsImportFinished");
  tsOutlookOptions = page("tsOutlookOptions");
  tsImportOutlookFolder = page("tsImportOutlookFolder");
  tsExportOutlookFolder = page("tsExportOutlookFolder");
  tsGenImport = page("tsGenImport");
  tsGenImportFile = page("tsGenImportFile");
  tsGenExport = page("tsGenExport");
  tsGenExportFile = page("tsGenExportFile");

  // Wraps a plain function as an action. Buttons tied to an action follow its enabled state, which
  // is how UpdateCommands reaches them.
  auto action = [this](const WideString& Caption, std::function<void()> Run) {
    auto* a = new TAction(this);
    a->SetCaption(Caption);
    a->OnExecute = [Run](TObject*) { Run(); };
    return a;
  };
  actBeginImport = action(u"Import data into Vellumix", [this] { ShowStep(iesImportFile); });
  actBeginExport = action(u"Export data out of Vellumix", [this] { ShowStep(iesExportFile); });
  actBeginSyncOutlook = action(u"Synchronize Vellumix with Outlook", [this] { ShowStep(iesOutlookOptions); });
  // The check repeats what the disabled button enforces, in case the action is run some other way.
  actBack = action(u"Back...", [this] {
    if (FPreviousStep != -1) ShowStep(FPreviousStep);
  });
  // Next goes through a method because a menu page must first read its radio buttons to know where
  // to go.
  actNext = action(u"Next...", [this] { actNextExecute(this); });
  // The wizard has no help topic of its own: Help stays enabled on every
  // page and opens nothing.
  actHelp = action(u"Help", [] {});

  // Start page.
  imgBegin = WizNewPicture(this, tsBegin, "imgBegin", {30, 40, 90, 190}, WizTPicture::Start);
  btBeginImport = WizNewButton(this, tsBegin, {150, 40, 277, 50}, u"Import data into Vellumix");
  // Binding the action gives the button its click handler and lets UpdateCommands enable it
  // according to the import right.
  btBeginImport->SetAction(actBeginImport);
  btBeginExport = WizNewButton(this, tsBegin, {150, 110, 277, 50}, u"Export data out of Vellumix");
  btBeginExport->SetAction(actBeginExport);
  btBeginSyncOutlook = WizNewButton(this, tsBegin, {150, 180, 277, 50}, u"Vellumix with Outlook");
  btBeginSyncOutlook->SetAction(actBeginSyncOutlook);
  // Set again after SetAction, which puts the action's own longer caption on the button.
  btBeginSyncOutlook->SetCaption(u"Vellumix with Outlook");
  // No Outlook exists here to synchronise with.
  btBeginSyncOutlook->SetVisible(false);
  actBeginSyncOutlook->SetVisible(false);

  // Finished page.
  WizNewLabel(this, tsImportFinished, {40, 40, 497, 20}, u"Process has finished.");
  WizNewLabel(this, tsImportFinished, {40, 80, 497, 20}, u"Click on \"Back\" to process another file,.");
  WizNewLabel(this, tsImportFinished, {40, 110, 497, 20},
           u"Click on \"Next\" to go back to the start and select a new Import or Export.");
  WizNewLabel(this, tsImportFinished, {40, 140, 497, 20}, u"Click on \"Close\" to close this window.");
  // The box is 96 by 120, and the tick's stroke width and corners are worked out from that size.
  imgFinished = WizNewPicture(this, tsImportFinished, "imgFinished", {440, 190, 96, 120}, WizTPicture::Finished);

  // The menus.
  auto menu = [this](TTabSheet* Sheet, std::initializer_list<const char16_t*> Texts,
                     std::vector<TplixRadioButton*>& Choices) {
    // One group per menu makes its radio buttons exclusive. Rows are 32 pixels apart from 28 on,
    // so the seventh import choice ends at 28 + 6 * 32 + 22 = 242, well inside the 300 pixel box.
    auto* group = WizNewGroup(this, Sheet, {20, 12, 537, 300}, u" Choose an action to perform then click on Next ");
    Integer top = 28;
    for (const char16_t* text : Texts) {
      // The position in Choices is the choice's identity. FormCreate matches it with a list of
      // rights and actNextExecute with a list of steps, so texts, rights and steps must change
      // together.
      Choices.push_back(WizNewRadio(this, group, {24, top, 480, 22}, text));
      top += 32;
    }
  };
  // Imports come first and exports last, three each in the same order of events, tasks and
  // contacts. FormCreate computes its rights from that layout.
  menu(tsOutlookOptions,
       {u"Import Events from Outlook into Vellumix", u"Import Tasks from Outlook into Vellumix",
        u"Import Contacts from Outlook into Vellumix", u"Export Events from Vellumix into Outlook",
        u"Export Tasks from Vellumix into Outlook", u"Export Contacts from Vellumix into Outlook"},
       OutlookChoices);
  OutlookChoices.front()->SetChecked(true);
  // This order differs from the step numbers: contacts come first but are step 45, and events come
  // third but are step 43.
  menu(tsGenImport,
       {u"Import Contacts from a file", u"Import Tasks from a file", u"Import Calendar Events from a file",
        u"Import Resources from a file", u"Import Email from a file", u"Import Bookmarks from a file",
        u"Import Finance Transactions from a file"},
       ImportChoices);
  menu(tsGenExport,
       {u"Export Contacts to a file", u"Export Tasks to a file", u"Export Calendar Events to a file",
        u"Export Resources to a file", u"Export Email to file(s)", u"Export Bookmarks to a file"},
       ExportChoices);
  // Gives the menu a choice from the start. If the user lacks the right to it, actNextExecute
  // passes over it although it is checked.
  ExportChoices.front()->SetChecked(true);

  // Outlook import page.
  vstOutlook = WizNewTree(this, tsImportOutlookFolder, {12, 10, 270, 250});
  vstDO = WizNewTree(this, tsImportOutlookFolder, {294, 10, 270, 250});
  // Lies over both trees: 270 + 12 + 270 is its width of 552. ShowStep shows it on the start
  // steps, where it covers the lists, and hides it on the choose steps.
  PanelOutlookProgress = new TPanel(this);
  PanelOutlookProgress->SetParent(tsImportOutlookFolder);
  PanelOutlookProgress->SetBounds(12, 10, 552, 320);
  PanelOutlookProgress->SetBevelOuter(bvNone);
  rbCheckExists =
      WizNewRadio(this, PanelOutlookProgress, {12, 12, 500, 22}, u"Check if record already exists in Vellumix");
  rbCheckExists->SetChecked(true);
  rbAlwaysAddRecord = WizNewRadio(this, PanelOutlookProgress, {12, 40, 500, 22}, u"Always add new Vellumix record");
  cbUpdateIfFound =
      WizNewCheck(this, PanelOutlookProgress, {32, 68, 480, 22}, u"Update Vellumix record with details from Outlook");
  cbUpdateIfFound->SetChecked(true);
  ProgressBar = WizNewProgress(this, PanelOutlookProgress, {12, 110, 528, 18});
  plixLabel3 = WizNewLabel(this, PanelOutlookProgress, {12, 134, 528, 18}, WideString());
  StartButton = WizNewButton(this, PanelOutlookProgress, {440, 170, 100, 25}, u"Start");
  // The import and export pages share this handler.
  StartButton->OnClick = [this](TObject* Sender) { StartButtonClick(Sender); };

  // Outlook export page.
  vstOutlookExport = WizNewTree(this, tsExportOutlookFolder, {12, 10, 270, 230});
  vstDOexport = WizNewTree(this, tsExportOutlookFolder, {294, 10, 270, 230});
  // Sits below the trees, so the options panel does not cover it. ShowStep shows it for the two
  // event steps, 19 and 20.
  Paneldates = new TPanel(this);
  Paneldates->SetParent(tsExportOutlookFolder);
  Paneldates->SetBounds(12, 246, 552, 40);
  Paneldates->SetBevelOuter(bvNone);
  WizNewLabel(this, Paneldates, {0, 10, 40, 18}, u"From");
  dtFromExport = new TDateTimePicker(this);
  dtFromExport->SetParent(Paneldates);
  dtFromExport->SetBounds(44, 6, 120, 23);
  WizNewLabel(this, Paneldates, {180, 10, 40, 18}, u"Until");
  dtToExport = new TDateTimePicker(this);
  dtToExport->SetParent(Paneldates);
  dtToExport->SetBounds(224, 6, 120, 23);
  // Covers the two export trees in the same way, but stops at 240 so that the dates below remain
  // visible.
  PanelOutlookExportProgress = new TPanel(this);
  PanelOutlookExportProgress->SetParent(tsExportOutlookFolder);
  PanelOutlookExportProgress->SetBounds(12, 10, 552, 230);
  PanelOutlookExportProgress->SetBevelOuter(bvNone);
  plixRadioButton1 =
      WizNewRadio(this, PanelOutlookExportProgress, {12, 12, 500, 22}, u"Check if record already exists in Outlook");
  plixRadioButton1->SetChecked(true);
  plixRadioButton2 = WizNewRadio(this, PanelOutlookExportProgress, {12, 40, 500, 22}, u"Always add new Outlook record");
  plixCheckBox1 =
      WizNewCheck(this, PanelOutlookExportProgress, {32, 68, 480, 22}, u"Update Outlook record with details from Vellumix");
  plixCheckBox1->SetChecked(true);
  ProgressBar4 = WizNewProgress(this, PanelOutlookExportProgress, {12, 110, 528, 18});
  plixLabel8 = WizNewLabel(this, PanelOutlookExportProgress, {12, 134, 528, 18}, WideString());
  StartButtonExport = WizNewButton(this, PanelOutlookExportProgress, {440, 170, 100, 25}, u"Start");
  StartButtonExport->OnClick = [this](TObject* Sender) { StartButtonClick(Sender); };

  // Import page.
  {
    auto* where =
        WizNewGroup(this, tsGenImportFile, {12, 8, 553, 70}, u" Vellumix Location to Import the New Data Into ");
    // Shares its rectangle with the resource button created next. SetUpImportPage shows one of the
    // two, depending on whether events are imported.
    eb_ItemFolder = WizNewButton(this, where, {16, 28, 400, 25}, u"Please choose a folder");
    eb_ItemFolder->OnClick = [this](TObject* Sender) { eb_ItemFolderClick(Sender); };
    cbUserImportFile = WizNewButton(this, where, {16, 28, 400, 25}, u"Choose Resource");
    // Stays empty until the chooser is clicked; FillResourceMenu then fills it from the current
    // resource list.
    pmUserImportFile = new TSpTBXPopupMenu(this);
    cbUserImportFile->OnClick = [this](TObject* Sender) { cbUserImportFilePopup(Sender); };
    auto* file = WizNewGroup(this, tsGenImportFile, {12, 90, 553, 70}, u" File to Import From ");
    edFile = WizNewEdit(this, file, {16, 30, 420, 23});
    plixButton3 = WizNewButton(this, file, {446, 29, 90, 25}, u"Browse...");
    plixButton3->OnClick = [this](TObject* Sender) { plixButton3Click(Sender); };
    auto* progress = WizNewGroup(this, tsGenImportFile, {12, 172, 553, 70}, u" Progress ");
    ProgressBarImportFile = WizNewProgress(this, progress, {16, 32, 420, 18});
    plixButton2 = WizNewButton(this, progress, {446, 29, 90, 25}, u"Start");
    plixButton2->OnClick = [this](TObject* Sender) { plixButton2Click(Sender); };
  }

  // Export page.
  {
    auto* which = WizNewGroup(this, tsGenExportFile, {12, 4, 553, 126}, u" Choose which items to export ");
    // The four choices share this group, so one of them is checked at a time. RunExport tests the
    // other three and treats what remains as this one.
    rbExportSpecificFolder = WizNewRadio(this, which, {16, 24, 220, 22}, u"All Records in a Specific Folder:");
    rbExportSpecificFolder->SetChecked(true);
    // Takes the same place as the resource button below it; SetUpExportPage decides which of them
    // is visible.
    eb_ItemExportFolder = WizNewButton(this, which, {240, 22, 296, 25}, u"Please choose a folder");
    eb_ItemExportFolder->OnClick = [this](TObject* Sender) { eb_ItemExportFolderClick(Sender); };
    cbUser = WizNewButton(this, which, {240, 22, 296, 25}, u"Choose Resource");
    pmUser = new TSpTBXPopupMenu(this);
    cbUser->OnClick = [this](TObject* Sender) { cbUserPopup(Sender); };
    rbExportAllRecords = WizNewRadio(this, which, {16, 50, 520, 22}, u"All Records");
    rbExportSelectedRecords = WizNewRadio(this, which, {16, 74, 520, 22}, u"Only The Selected Records");
    rbExportShownRecords = WizNewRadio(this, which, {16, 98, 520, 22}, u"Only The Shown Records");
    auto* format = WizNewGroup(this, tsGenExportFile, {12, 134, 553, 86}, u" Choose a File Format ");
    vstExportFormat = WizNewTree(this, format, {16, 22, 520, 58});
    // A node's data is an index into FFormats, not an entry. Nodes and vector must therefore be
    // refilled together, as FillExportFormats does.
    vstExportFormat->SetNodeDataSize(sizeof(Integer));
    // Room for two lines: the caption takes pixels 1 to 14 and the description runs from 13 to the
    // cell's bottom.
    vstExportFormat->SetDefaultNodeHeight(31);
    vstExportFormat->OnGetText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex, TVSTTextType,
                                        WideString& CellText) {
      const Integer index = *static_cast<Integer*>(vstExportFormat->GetNodeData(Node));
      // The caption and description are painted after the cell.
      CellText = WideString();
      (void)index;
    };
    // Orders the entries by caption without regard to case. On the events page "csv" sorts before
    // "vcalendar/icalendar", so CSV comes first although its code is 2.
    vstExportFormat->OnCompareNodes = [this](TBaseVirtualTree*, TVirtualNode* A, TVirtualNode* B, TColumnIndex,
                                             Integer& Result) {
      const auto& a = FFormats[static_cast<size_t>(*static_cast<Integer*>(vstExportFormat->GetNodeData(A)))];
      const auto& b = FFormats[static_cast<size_t>(*static_cast<Integer*>(vstExportFormat->GetNodeData(B)))];
      const WideString x = WideLowerCase(a.Caption), y = WideLowerCase(b.Caption);
      Result = x < y ? -1 : (x > y ? 1 : 0);
    };
    vstExportFormat->OnAfterCellPaint = [this](TBaseVirtualTree* Sender, TCanvas* Canvas, TVirtualNode* Node,
                                               TColumnIndex, const TRect& Cell) {
      // The node yields the index and FFormats the texts, so nothing is stored twice.
      const auto& entry = FFormats[static_cast<size_t>(*static_cast<Integer*>(vstExportFormat->GetNodeData(Node)))];
      // A selected row is painted on the highlight colour and needs the text colour that goes with
      // it.
      Canvas->Font()->SetColor(Sender->Selected(Node) ? ThemeHighlightText : ThemeWindowText);
      Canvas->Font()->SetStyle({fsBold});
      WideString caption = entry.Caption;
      // Caption and description start at the same indent of 35 pixels. Text too long for its box
      // ends in dots.
      TRect r{Cell.Left + 35, Cell.Top + 1, Cell.Right - 2, Cell.Top + 14};
      Canvas->DrawText(caption, r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
      // The style stays on the canvas, so without this reset the description would be bold as
      // well.
      Canvas->Font()->SetStyle({});
      WideString description = entry.Description;
      TRect d{Cell.Left + 35, Cell.Top + 13, Cell.Right - 2, Cell.Bottom};
      Canvas->DrawText(description, d, DT_WORDBREAK | DT_END_ELLIPSIS | DT_NOPREFIX);
    };
    // Reacts to the focus, which is also what ChosenExportFormat reads, so the file name's
    // extension and the exported format stay in step.
    vstExportFormat->OnFocusChanged = [this](TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex) {
      vstExportFormatChange(Sender, Node);
    };
    auto* file = WizNewGroup(this, tsGenExportFile, {12, 224, 553, 56}, u" Folder and Filename to Export To ");
    edExportFile = WizNewEdit(this, file, {16, 24, 420, 23});
    plixButton5 = WizNewButton(this, file, {446, 23, 90, 25}, u"Browse...");
    plixButton5->OnClick = [this](TObject* Sender) { plixButton5Click(Sender); };
    auto* progress = WizNewGroup(this, tsGenExportFile, {12, 284, 553, 56}, u" Progress ");
    ProgressBarExport = WizNewProgress(this, progress, {16, 26, 420, 18});
    plixButton4 = WizNewButton(this, progress, {446, 23, 90, 25}, u"Start");
    plixButton4->OnClick = [this](TObject* Sender) { plixButton4Click(Sender); };
  }

  // The command bar.
  const Integer bar = 64 + 345 + 8;
  // These buttons sit on the form itself and so stay in place while the pages change. Their top is
  // 64 + 345 + 8 = 417, just under the page control.
  bHelp = WizNewButton(this, this, {12, bar, 80, 25}, u"Help");
  bHelp->SetAction(actHelp);
  bBack = WizNewButton(this, this, {290, bar, 85, 25}, u"Back...");
  // The action supplies the enabled state, so Back turns grey on a step without a predecessor.
  bBack->SetAction(actBack);
  bNext = WizNewButton(this, this, {385, bar, 85, 25}, u"Next...");
  bNext->SetAction(actNext);
  bClose = WizNewButton(this, this, {480, bar, 85, 25}, u"&Close");
  // A plain handler without an action: closing does not depend on rights or on the step.
  bClose->OnClick = [this](TObject* Sender) { bCloseClick(Sender); };
}

// Applies the user's rights to the menu choices, restores the stored position and dates and opens
// the start page. The radio buttons get their rights once, here, whereas UpdateCommands reads them
// anew at each step.
void TImportExportForm::FormCreate(TObject*) {
  const TSignInState& user = FDm.SignInState();
  // A right counts only while somebody is signed in.
  auto right = [&user](Integer R) { return user.SignedIn && user.HasRight(R); };
  const bool import = right(RightImport), exportRight = right(RightExport);
  // Contacts, tasks, events, resources, mail, bookmarks, finance.
  const Integer importRights[] = {RightAccessContacts,  RightAccessTasks,     RightAccessCalendar, RightAccessResources,
                                  RightAccessMessages,  RightAccessBookmarks, RightAccessFinance};
  // A choice needs both the general import right and the right to that kind of record. The rights
  // array must list the kinds in the order of the menu's texts.
  for (size_t i = 0; i < ImportChoices.size(); ++i) ImportChoices[i]->SetEnabled(import && right(importRights[i]));
  const Integer exportRights[] = {RightAccessContacts,  RightAccessTasks,   RightAccessCalendar,
                                  RightAccessResources, RightAccessMessages, RightAccessBookmarks};
  for (size_t i = 0; i < ExportChoices.size(); ++i)
    ExportChoices[i]->SetEnabled(exportRight && right(exportRights[i]));
  const Integer outlookRights[] = {RightAccessCalendar, RightAccessTasks, RightAccessContacts};
  // The first three choices import and the last three export, and i % 3 repeats the list of kinds.
  // Choice 4, exporting tasks, has 4 % 3 = 1 and so needs the export right and the right to tasks.
  for (size_t i = 0; i < OutlookChoices.size(); ++i)
    OutlookChoices[i]->SetEnabled((i < 3 ? import : exportRight) && right(outlookRights[i % 3]));

  TplixRegistry store(FDm.Folders().SettingsFileName());
  // Before the first close nothing has been stored. The window then stays centred as the
  // constructor set it.
  if (store.OpenKey(WizSettingsKey, false)) {
    // Both halves of the position must be there, as one alone would place the window half by
    // chance.
    if (store.ValueExists("MainWindow.Top") && store.ValueExists("MainWindow.Left") && WindowState() != wsMaximized) {
      // Has to be changed as well, because a form set to the screen centre would be moved back
      // there when it is shown.
      SetPosition(poDesigned);
      SetTop(store.ReadInteger("MainWindow.Top"));
      SetLeft(store.ReadInteger("MainWindow.Left"));
    }
    // The names must match those written by FormCloseQuery.
    for (auto [name, picker] : {std::pair{"dtFromExport.Date", dtFromExport}, std::pair{"dtToExport.Date", dtToExport}})
      if (store.ValueExists(name)) {
        const TDateTime date = store.ReadDateTime(name);
        // A date value of 0 means none, so values up to 1 are ignored and the picker keeps its own
        // date.
        if (date > 1) picker->SetDate(date);
      }
    store.CloseKey();
  }
  // Comes last, since it sets the current step and enables the commands for the first time.
  ShowStep(iesBegin);
}

// Takes the colours from the theme when the window is shown, not when it is built.
void TImportExportForm::FormShow(TObject*) {
  const TColor base = ColorToRGB(ThemeBtnFace);
  // Subtracts 16 from a colour channel and stops at 0: 240 becomes 224, and 10 becomes 0. Without
  // the limit a dark theme would produce negative channels.
  auto less = [](Integer C) { return std::max(0, C - 16); };
  HeaderPanel->SetColor(static_cast<TColor>(RGB(less(GetRValue(base)), less(GetGValue(base)), less(GetBValue(base)))));
  // Hides just the panel when the user has turned helper texts off; the pages below keep their
  // place.
  HeaderPanel->SetVisible(!FDm.Settings.HideHelperPanels);
  HeaderText->Font()->SetColor(ThemeBtnText);
  // The pages' own texts stand on the theme's base colour as well.
  for (Integer i = 0; i < ComponentCount(); ++i)
    if (auto* label = dynamic_cast<TLabel*>(Components(i))) label->Font()->SetColor(ThemeBtnText);
  for (TVirtualStringTree* tree : {vstExportFormat, vstOutlook, vstDO}) tree->SetColor(ThemeWindow);
}

// Saves position and dates while the controls still hold them, then lets the window close whether
// or not the settings could be opened.
void TImportExportForm::FormCloseQuery(TObject*, bool& CanClose) {
  TplixRegistry store(FDm.Folders().SettingsFileName());
  if (store.OpenKey(WizSettingsKey, true)) {
    store.WriteInteger("MainWindow.Top", Top());
    store.WriteInteger("MainWindow.Left", Left());
    // Mirrors the loop in FormCreate, including the rule that a date must be above 1. In the
    // format nn stands for minutes. ReadDateTime has to understand this text, so the two sides
    // must change together.
    for (auto [name, picker] : {std::pair{"dtFromExport.Date", dtFromExport}, std::pair{"dtToExport.Date", dtToExport}})
      if (picker->Date() > 1) store.WriteString(name, FormatDateTime("dd-mm-yyyy hh:nn:ss", picker->Date()));
    store.CloseKey();
  }
  CanClose = true;
}

// The window reports mrCancel even after successful imports, so a caller cannot tell from the
// result whether records were added.
void TImportExportForm::bCloseClick(TObject*) { SetModalResult(mrCancel); }

// Needs FPreviousStep and FNextStep to be final, so ShowStep calls it last. Rights are read again
// on each call.
void TImportExportForm::UpdateCommands() {
  const TSignInState& user = FDm.SignInState();
  const bool import = user.SignedIn && user.HasRight(RightImport);
  const bool exportRight = user.SignedIn && user.HasRight(RightExport);
  actBeginImport->SetEnabled(import);
  actBeginExport->SetEnabled(exportRight);
  // Off for every user, in line with the hidden button.
  actBeginSyncOutlook->SetEnabled(false);
  // Here -1 is the sign that there is no step in that direction.
  actBack->SetEnabled(FPreviousStep != -1);
  actNext->SetEnabled(FNextStep != -1);
  actHelp->SetEnabled(true);
}

// The one place where the current step changes. It sets the neighbours, the header and the sheet,
// then presets the page, and finally updates the commands.
void TImportExportForm::ShowStep(Integer Step) {
  // Kept because the finished step needs to know which page led to it.
  const Integer old = FCurrentStep;
  FCurrentStep = Step;
  // Cleared first, so a step missing from the table leaves both buttons disabled.
  FPreviousStep = -1;
  FNextStep = -1;
  const WizTStepText* text = WizFindStep(Step);
  if (text != nullptr) {
    HeaderText->SetCaption(text->Header);
    // After an import of contacts, old is 45 and Back on the finished page returns to that page
    // for another file, instead of using the table's -1.
    FPreviousStep = Step == iesFinished ? old : text->Back;
    FNextStep = text->Next;
    TTabSheet* sheet = nullptr;
    // Relies on the table: the final branch takes what is left, which for the steps listed there
    // is 60 to 65. A new step with a page needs a branch of its own before it.
    if (Step == 0) sheet = tsBegin;
    else if (Step == 1) sheet = tsImportFinished;
    else if (Step == 2) sheet = tsOutlookOptions;
    else if (Step >= 9 && Step <= 14) sheet = tsImportOutlookFolder;
    else if (Step >= 19 && Step <= 24) sheet = tsExportOutlookFolder;
    else if (Step == 42) sheet = tsGenImport;
    else if (Step >= 43 && Step <= 51) sheet = tsGenImportFile;
    else if (Step == 59) sheet = tsGenExport;
    else sheet = tsGenExportFile;
    PageControl1->SetActivePage(sheet);
    if (Step >= 9 && Step <= 14) {
      // Choose steps show the lists, start steps the options over them.
      const bool start = Step % 2 == 0;
      // Odd steps choose and even ones start, so 9 shows the lists and 10 the options panel.
      PanelOutlookProgress->SetVisible(start);
      StartButton->SetEnabled(start);
    } else if (Step >= 19 && Step <= 24) {
      const bool start = Step % 2 == 0;
      PanelOutlookExportProgress->SetVisible(start);
      Paneldates->SetVisible(Step == 19 || Step == 20);
      StartButtonExport->SetEnabled(start);
    } else if (Step >= 43 && Step <= 51) {
      // Runs each time the page is opened, also by way of Back, so the presets follow the current
      // resource and the last folder.
      SetUpImportPage(Step);
    } else if (Step >= 60 && Step <= 65) {
      // Also run on each visit, which keeps the record counts in the captions current.
      SetUpExportPage(Step);
    }
  }
  UpdateCommands();
}

// On a menu page the checked choice decides the next step; elsewhere the value set by ShowStep
// stands.
void TImportExportForm::actNextExecute(TObject*) {
  auto chosen = [](const std::vector<TplixRadioButton*>& Choices, std::initializer_list<Integer> Steps,
                   Integer Own) {
    // Counts along with Steps, so the n-th step belongs to the n-th radio button.
    size_t i = 0;
    for (Integer step : Steps) {
      // A choice can be checked and yet disabled for lack of rights. It is passed over, so Next
      // cannot lead to a page the user may not use.
      if (i < Choices.size() && Choices[i]->Checked() && Choices[i]->Enabled()) return step;
      ++i;
    }
    // Without a usable choice the menu's own step comes back, and ShowStep simply opens the same
    // page again.
    return Own;
  };
  TTabSheet* page = PageControl1->ActivePage();
  // The lists follow the menu texts. The third choice of the import menu, calendar events, gives
  // 43, and the third export choice gives 60.
  if (page == tsOutlookOptions) FNextStep = chosen(OutlookChoices, {9, 11, 13, 19, 21, 23}, 2);
  else if (page == tsGenImport) FNextStep = chosen(ImportChoices, {45, 44, 43, 46, 47, 48, 51}, 42);
  else if (page == tsGenExport) FNextStep = chosen(ExportChoices, {62, 61, 60, 63, 64, 65}, 59);
  if (FNextStep != -1) ShowStep(FNextStep);
}

// ---- set-up of the file pages ----

void TImportExportForm::ShowFolder(TplixButton* Button, Integer FolderId) {
  // The tag is what the import and export read later; the caption is for the user.
  Button->SetTag(FolderId);
  Button->SetCaption(FDm.GetFolderName(FolderId));
}

// Selects the data module's current resource, or the first in the list when the current one is not
// found.
void TImportExportForm::PresetResource(TplixButton* Chooser) {
  // Emptied first, so that without resources no id from an earlier visit remains. An empty hint
  // makes the import refuse to start.
  Chooser->SetHint(WideString());
  const auto* list = FDm.SchedulerResources.get();
  if (list == nullptr || list->empty()) return;
  const TdvResData* chosen = FDm.FindResourceByResourceID(FDm.DatabaseState.CurrentResourceID);
  if (chosen == nullptr) chosen = &list->front();
  // The id travels in the hint: the popup menu uses it to mark the current entry, and the handlers
  // read it as the target or source.
  Chooser->SetHint(chosen->ResourceID);
  Chooser->SetCaption(chosen->Caption);
  Chooser->SetImageIndex(chosen->ImageIndex);
}

// Rebuilds the menu on each click from the present list of resources, then opens it below the
// button.
void TImportExportForm::FillResourceMenu(TSpTBXPopupMenu* Menu, TplixButton* Chooser) {
  TTBCustomItem* root = Menu->Items();
  // Without this the entries of the previous click would appear again.
  root->Clear();
  if (const auto* list = FDm.SchedulerResources.get()) {
    for (const TdvResData& res : *list) {
      auto* item = new TSpTBXItem(this);
      item->SetCaption(res.Caption);
      item->SetImageIndex(res.ImageIndex);
      item->SetHint(res.ResourceID);
      // Marks the entry whose id the button holds at the moment.
      if (res.ResourceID == Chooser->Hint()) item->SetOptions({tboDefault});
      // Captures the item and not res, which belongs to the data module's list and need not exist
      // any more when the user clicks. Caption, picture and id are copied from the item.
      item->OnClick = [Chooser, item](TObject*) {
        Chooser->SetCaption(item->Caption());
        Chooser->SetImageIndex(item->ImageIndex());
        Chooser->SetHint(item->Hint());
      };
      root->Add(item);
    }
  }
  root->Add(new TSpTBXSeparatorItem(this));
  // Has no handler, so picking it closes the menu and leaves the button as it was.
  auto* cancel = new TSpTBXItem(this);
  cancel->SetCaption(u"Cancel");
  root->Add(cancel);
  // The point just below the button's lower left corner, in screen coordinates as the menu needs
  // them.
  const TPoint at = Chooser->ClientToScreen({0, Chooser->Height()});
  Menu->Popup(at.X, at.Y);
}

// Both pages share the menu code; the chooser passed in decides which button receives the choice.
void TImportExportForm::cbUserPopup(TObject*) { FillResourceMenu(pmUser, cbUser); }
void TImportExportForm::cbUserImportFilePopup(TObject*) { FillResourceMenu(pmUserImportFile, cbUserImportFile); }

// Shows the resource button for events and the folder button for the other kinds, then presets the
// visible one.
void TImportExportForm::SetUpImportPage(Integer Step) {
  const bool events = Step == iesImportEvents;
  cbUserImportFile->SetVisible(events);
  eb_ItemFolder->SetVisible(!events);
  if (events) {
    PresetResource(cbUserImportFile);
    // Events have no folder, so the lookup of a last folder does not apply.
    return;
  }
  const Integer last = WizLastFolderOf(FDm, Step);
  if (last >= 1) ShowFolder(eb_ItemFolder, last);
}

// Fills FFormats for the step and builds one tree node per entry. A declaration holds caption and
// description, parted by a bar.
void TImportExportForm::FillExportFormats(Integer Step) {
  FFormats.clear();
  auto add = [this](Integer Code, const WideString& Declaration, const WideString& Ext) {
    // "CSV|Comma Separated" splits into "CSV" and the rest. Without a bar, find returns npos,
    // substr then takes the whole text as the caption, and the description stays empty.
    const size_t bar = Declaration.find(u'|');
    TExportFormatEntry e;
    e.Code = Code;
    e.Caption = Declaration.substr(0, bar);
    e.Description = bar == WideString::npos ? WideString() : Declaration.substr(bar + 1);
    e.Extension = Ext;
    FFormats.push_back(e);
  };
  if (Step == iesExportEvents) {
    // A code has meaning only together with the step: 1 is the calendar file here, EML for mail
    // and CSV for the other kinds. RunExport decodes it the same way.
    add(1, u"vCalendar/iCalendar|Calendar file (ics).", u".ics");
    add(2, u"CSV|Comma Separated Values file (csv).", u".csv");
  } else if (Step == iesExportMail) {
    add(1, u"EML Message|Single mail message file (eml)", u".eml");
    add(2, u"MailBox|Mail messages in a generic data file (mbx).", u".mbx");
  } else {
    add(1, u"CSV|Comma Separated Values file (csv).", u".csv");
  }
  vstExportFormat->BeginUpdate();
  // The old nodes index the previous contents of FFormats and must go before the new ones are
  // added.
  vstExportFormat->Clear();
  for (size_t i = 0; i < FFormats.size(); ++i) {
    TVirtualNode* node = vstExportFormat->AddChild(nullptr);
    *static_cast<Integer*>(vstExportFormat->GetNodeData(node)) = static_cast<Integer>(i);
  }
  vstExportFormat->EndUpdate();
  // Sorting has to wait until the nodes carry their indexes, because the comparison looks the
  // captions up through them.
  vstExportFormat->Sort(nullptr, -1, sdAscending);
  if (TVirtualNode* first = vstExportFormat->GetFirst()) {
    // Focusing the first entry is no choice of the user's: the file box
    // keeps what the caller put there.
    FFillingFormats = true;
    // This triggers OnFocusChanged at once, and vstExportFormatChange returns early because the
    // flag is set.
    vstExportFormat->SetFocusedNode(first);
    vstExportFormat->SetSelected(first, true);
    vstExportFormat->ScrollIntoView(first);
    // From here on a change of focus adapts the file name again.
    FFillingFormats = false;
  }
}

// Returns copies in the order of the tree, which is sorted by caption and can differ from the
// order in FFormats.
std::vector<TExportFormatEntry> TImportExportForm::ExportFormats() const {
  std::vector<TExportFormatEntry> out;
  for (TVirtualNode* node = vstExportFormat->GetFirst(); node != nullptr; node = vstExportFormat->GetNext(node))
    out.push_back(FFormats[static_cast<size_t>(*static_cast<Integer*>(vstExportFormat->GetNodeData(node)))]);
  return out;
}

Integer TImportExportForm::ChosenExportFormat() const {
  TVirtualNode* node = vstExportFormat->FocusedNode();
  // No focused entry means no format, which plixButton4Click reports to the user.
  if (node == nullptr) return -1;
  return FFormats[static_cast<size_t>(*static_cast<Integer*>(vstExportFormat->GetNodeData(node)))].Code;
}

// Does what a click on the entry would do. A code the current step does not offer changes nothing.
void TImportExportForm::ChooseExportFormat(Integer Code) {
  for (TVirtualNode* node = vstExportFormat->GetFirst(); node != nullptr; node = vstExportFormat->GetNext(node))
    if (FFormats[static_cast<size_t>(*static_cast<Integer*>(vstExportFormat->GetNodeData(node)))].Code == Code) {
      vstExportFormat->ClearSelection();
      // Moving the focus runs vstExportFormatChange, so the extension in the file box changes
      // along with the format.
      vstExportFormat->SetFocusedNode(node);
      vstExportFormat->SetSelected(node, true);
      return;
    }
}

// Ignores the loss of focus and the automatic focus set while the list is being filled.
void TImportExportForm::vstExportFormatChange(TBaseVirtualTree*, TVirtualNode* Node) {
  if (Node == nullptr || FFillingFormats) return;
  const auto& entry = FFormats[static_cast<size_t>(*static_cast<Integer*>(vstExportFormat->GetNodeData(Node)))];
  if (entry.Extension.empty()) return;
  // With MailBox chosen, "/out/list.eml" becomes "/out/list.mbx". An empty box receives just
  // ".mbx", which plixButton4Click does not accept as a file name.
  edExportFile->SetText(WizReplaceExt(edExportFile->Text(), entry.Extension));
}

// Adapts choosers, formats and the captions of the four record choices to the step. The events
// branch returns early because events have no folder and no list to select from.
void TImportExportForm::SetUpExportPage(Integer Step) {
  const bool events = Step == iesExportEvents;
  cbUser->SetVisible(events);
  eb_ItemExportFolder->SetVisible(!events);
  FillExportFormats(Step);
  // The lookup is not checked for null; ShowStep calls this for steps 60 to 65, and each of them
  // has a row.
  const WizTExportSection& section = *WizFindExportSection(Step);
  TPlixDBTable& table = FDm.Table(section.Table);
  // A table that is not open counts as empty, which disables the "all records" choice instead of
  // asking it for a count.
  const Integer count = table.GetActive() ? table.GetRecordCount() : 0;
  if (count >= 1) {
    rbExportAllRecords->SetEnabled(true);
    // One record reads "The 1 Contact", 250 read "All 250 Contacts".
    rbExportAllRecords->SetCaption(count == 1 ? u"The 1 " + WideString(section.Singular)
                                              : u"All " + WizNumW(count) + u" " + section.Plural);
  } else {
    rbExportAllRecords->SetEnabled(false);
    rbExportAllRecords->SetCaption(events ? u"All Events" : u"All Records");
  }
  if (events) {
    rbExportSpecificFolder->SetCaption(u"All Events for a Specific Resource");
    // Exporting selected or shown rows needs a section list, and events are not exported that way.
    rbExportSelectedRecords->SetEnabled(false);
    rbExportSelectedRecords->SetCaption(u"Only The Selected Records");
    rbExportShownRecords->SetEnabled(false);
    rbExportShownRecords->SetCaption(u"Only The Shown Records");
    PresetResource(cbUser);
    return;
  }
  rbExportSpecificFolder->SetCaption(u"All Records in a Specific Folder:");
  TBaseVirtualTree* list = nullptr;
  // The cast gives null when the section's window does not exist or has no item list, and both
  // cases then count as zero rows.
  if (auto* window = dynamic_cast<TSectionItemList*>(FDm.SectionForms[static_cast<size_t>(section.Section)]))
    list = window->ItemList();
  const Integer rows = list != nullptr ? static_cast<Integer>(list->RootNodeCount()) : 0;
  if (rows > 0) {
    const Integer selected = static_cast<Integer>(list->SelectedCount());
    // Rows may be shown with none selected, so this choice depends on the selection and the next
    // one on the list having rows.
    rbExportSelectedRecords->SetEnabled(selected >= 1);
    rbExportSelectedRecords->SetCaption(selected == 1 ? u"Only The Selected " + WideString(section.Singular)
                                                      : u"Only The Selected " + WizNumW(selected) + u" " + section.Plural);
    rbExportShownRecords->SetEnabled(true);
    rbExportShownRecords->SetCaption(rows == 1 ? u"The 1 " + WideString(section.Singular) + u" in the List Grid"
                                               : u"All " + WizNumW(rows) + u" " + section.Plural + u" in the List Grid");
  } else {
    // Contacts and mail use the general word "Records" when their list is empty; the other
    // sections use their own plural.
    const bool records = Step == iesExportContacts || Step == iesExportMail;
    rbExportSelectedRecords->SetEnabled(false);
    rbExportShownRecords->SetEnabled(false);
    rbExportSelectedRecords->SetCaption(records ? WideString(u"Only The Selected Records")
                                                : u"Only The Selected " + WideString(section.Plural));
    rbExportShownRecords->SetCaption(records ? WideString(u"Only The Shown Records")
                                             : u"Only The Shown " + WideString(section.Plural));
  }
  const Integer last = WizLastFolderOf(FDm, Step);
  if (last >= 1) ShowFolder(eb_ItemExportFolder, last);
}

// ---- the import page ----

bool TImportExportForm::ChooseFolderFor(Integer Step, TplixButton* Button, bool OnlyWhenNone, Integer& FolderId) {
  FolderId = Button->Tag();
  if (OnlyWhenNone && FolderId >= 1) return true;
  const WizTStepFolder* codes = WizFindFolder(Step);
  if (codes == nullptr) return false;
  // A negative answer leaves the button untouched and ends in false. An answer of 0 is passed on,
  // and plixButton2Click turns it into the step's message.
  const Integer chosen = FDm.ChooseFolder(codes->TopType, codes->FolderType, -1);
  if (chosen < 0) return false;
  ShowFolder(Button, chosen);
  FolderId = chosen;
  return true;
}

void TImportExportForm::eb_ItemFolderClick(TObject*) {
  // Needed for the call, but the result is kept on the button, so the value is dropped.
  Integer id = 0;
  ChooseFolderFor(FCurrentStep, eb_ItemFolder, false, id);
}

void TImportExportForm::eb_ItemExportFolderClick(TObject*) {
  Integer id = 0;
  // The current step is an export step here; WizFindFolder translates it into the import step that
  // holds the folder types.
  ChooseFolderFor(FCurrentStep, eb_ItemExportFolder, false, id);
}

// Offers the file types that the current step can read and puts the chosen name into the file box.
void TImportExportForm::plixButton3Click(TObject*) {
  WideString filter;
  switch (FCurrentStep) {
    case 43: filter = u"iCalendar files (*.ics)|*.ics|Comma Separated Values files(*.csv)|*.csv"; break;
    case 45: filter = u"Comma Separated Values files(*.csv)|*.csv|vCard files (*.vcf)|*.vcf"; break;
    // Mail has entries with *.* because some of these mail files carry no fixed extension. The
    // import passes a mail file on whatever its extension is.
    case 47:
      filter =
          u"EML Message files(*.eml)|*.eml|Outlook Express files (*.dbx)|*.dbx|Mozilla Netscape/ThunderBird Mail "
          u"files (*.*)|*.*|Opera Mail data files (*.*)|*.*|Generic MailBox data files (*.mbx)|*.mbx";
      break;
    case 48:
      filter = u"Comma Separated Values files(*.csv)|*.csv|Tab Delimited Values files (*.tsv)|*.tsv";
      break;
    default: filter = u"Comma Separated Values files(*.csv)|*.csv"; break;
  }
  // The first entry is preselected whatever was chosen last time.
  FDm.Settings.LastImportFilterIndex = 1;
  WideString file;
  // When the dialog is cancelled the box keeps its earlier name.
  if (ChooseImportFile(FDm, u"Vellumix  - Import File", filter, file)) edFile->SetText(file);
}

// Brings a section's folder tree up to date after an import. If the section has no window or no
// tree there is nothing to refresh.
void TImportExportForm::RefreshSection(Integer Section) {
  auto* window = dynamic_cast<TSectionFolderTree*>(FDm.SectionForms[static_cast<size_t>(Section)]);
  if (window == nullptr || window->FolderTree() == nullptr) return;
  TBaseVirtualTree* tree = window->FolderTree();
  FDm.RefreshNavigationTree(tree, tree->FocusedNode());
}

// Shows the file name without its path. The name goes through UTF-8 because ExtractFileName works
// on narrow strings.
void TImportExportForm::ReportImported(const WideString& FileName, Integer Count) {
  ShowMessageBox(mkInformation,
                 u"Import finished. " + UTF8Decode(ExtractFileName(UTF8Encode(FileName))) + u": " + WizNumW(Count) +
                     u" item(s) were added.",
                 AnsiString());
}

// Prepares the column mapping window for the current step and shows it. The import itself happens
// in that window; here the target is set before and the display refreshed after.
void TImportExportForm::ImportDelimitedFile(const WideString& FileName, bool Tabs, Integer FolderId) {
  const Integer step = FCurrentStep;
  // Held by a unique_ptr although the wizard is its owner, so it is gone after this run and does
  // not linger until the wizard closes.
  auto window = std::make_unique<TImportCSVForm>(this, FDm);
  auto fields = [&window](std::initializer_list<std::pair<const char*, const char16_t*>> List) {
    // A null caption becomes an empty one, for which AddField uses the field name.
    for (const auto& [name, caption] : List) window->AddField(name, caption != nullptr ? caption : u"");
  };
  const char* table = "";
  // Table and fields belong together: each name declared must be a field of the table chosen in
  // the same case.
  switch (step) {
    case 43:
      table = "DayViewEvents";
      fields({{"Subject", nullptr}, {"StartDate", nullptr}, {"EndDate", nullptr}, {"Location", nullptr},
              {"Notes", nullptr}});
      break;
    case 44:
      table = "TaskEvents";
      fields({{"Subject", nullptr},          {"StartDate", nullptr},      {"DueDate", nullptr},
              {"CompletedDate", nullptr},    {"LastActivityDate", nullptr}, {"ReviewDate", nullptr},
              {"TickleDate", nullptr},       {"Done", nullptr},           {"Priority", nullptr},
              {"Status", nullptr},           {"PercentComplete", u"Percent Complete"}, {"WorkTime", nullptr},
              {"TimeSpent", nullptr},        {"MileageRequired", nullptr}, {"MileageOccurred", nullptr},
              {"Billing", nullptr},          {"Companies", nullptr},      {"Individuals", nullptr},
              {"Notes", nullptr}});
      break;
    // The 44 fields here exceed the menu's top level, which holds 19. The next 20 go to a
    // "More..." level and the last 5 to another.
    case 45:
      table = "Contacts";
      fields({{"Title", nullptr},
              {"FirstName", nullptr},
              {"Initials", nullptr},
              {"LastName", nullptr},
              {"MiddleName", nullptr},
              {"Suffix", nullptr},
              {"JobTitle", nullptr},
              {"CompanyName", nullptr},
              {"TelephoneNumbers", u"Add to Telephones"},
              {"EmailAddresses", u"Add to Mail Addresses"},
              {"URLs", u"Add to URLs"},
              {"ExtraFields", u"Add to Custom Fields"},
              {"PrimaryTelephoneNumber", nullptr},
              {"PrimaryEmailAddress", nullptr},
              {"PrimaryURL", nullptr},
              {"Anniversary", u"Anniversary Date"},
              {"Birthday", u"Birth Date"},
              {"Children", nullptr},
              {"Spouse", nullptr},
              {"ManagerName", nullptr},
              {"AssistantName", nullptr},
              {"Profession", nullptr},
              {"Department", nullptr},
              {"Hobby", nullptr},
              {"OfficeLocation", nullptr},
              {"OrganizationalIDNumber", nullptr},
              {"ComputerNetworkName", nullptr},
              {"NickName", nullptr},
              {"BusinessAddressStreet", nullptr},
              {"BusinessAddressCity", nullptr},
              {"BusinessAddressState", nullptr},
              {"BusinessAddressPostalCode", nullptr},
              {"BusinessAddressCountry", nullptr},
              {"HomeAddressStreet", nullptr},
              {"HomeAddressCity", nullptr},
              {"HomeAddressState", nullptr},
              {"HomeAddressPostalCode", nullptr},
              {"HomeAddressCountry", nullptr},
              {"OtherAddressStreet", nullptr},
              {"OtherAddressCity", nullptr},
              {"OtherAddressState", nullptr},
              {"OtherAddressPostalCode", nullptr},
              {"OtherAddressCountry", nullptr},
              {"Body", u"Notes"}});
      break;
    case 46:
      table = "Resources";
      fields({{"Caption", u"Name"},           {"ShortDesc", u"Description"},  {"SerialNum", u"Serial/Ref"},
              {"Otherref1", u"Location"},     {"URL", nullptr},               {"Email", nullptr},
              {"ContactName", nullptr},       {"StartDate", u"Start Date"},   {"LastVisit", u"Last Visit"},
              {"LastCheck", u"Last Check"},   {"ExpiryDate", u"Expiry Date"}, {"Customdate1", u"Date 1"},
              {"flag2", u"Rating"},           {"Customnum1", u"Current Level"}, {"Customnum2", u"Last Level"},
              {"Customnum3", u"Level 1"},     {"Customnum4", u"Level 2"},     {"Customnum5", u"Level 3"},
              {"Customvalue1", u"Current Value"}, {"Customvalue2", u"Last Value"}, {"Customvalue3", u"Value 1"},
              {"Customvalue4", u"Value 2"},   {"Customvalue5", u"Value 3"},   {"Customtext1", u"Text 1"},
              {"Customtext2", u"Text 2"},     {"Customtext3", u"Text 3"},     {"Customtext4", u"Text 4"},
              {"Customtext5", u"Text 5"},     {"Comments", nullptr}});
      break;
    case 48:
      table = "Bookmarks";
      fields({{"Title", nullptr},           {"URL", nullptr},                 {"Email", nullptr},
              {"ContactName", nullptr},     {"Username", nullptr},            {"Username2", u"Reference"},
              {"Password", nullptr},        {"SubmitDate", u"Date Added"},    {"LastVisit", u"Last Visited"},
              {"LastCheck", u"Last Checked"}, {"ExpiryDate", u"Expiry Date"}, {"flag2", u"Rating"},
              {"flag3", u"Num of Visits"},  {"Status", nullptr},              {"Comments", nullptr}});
      break;
    case 51:
      table = "FinanceTrans";
      fields({{"Description", nullptr},       {"ItemReference", nullptr},     {"TransactionRef", nullptr},
              {"TransDate", u"Date"},         {"Quantity", nullptr},          {"Importance", nullptr},
              {"GrossAmount", u"Gross"},      {"TaxAmount", u"Tax"},          {"NetAmount", u"Net"},
              {"CustomText1", u"Text 1"},     {"CustomText2", u"Text 2"},     {"CustomText3", u"Text 3"},
              {"CustomDate1", u"Date 1"},     {"CustomDate2", u"Date 2"},     {"CustomDate3", u"Date 3"},
              {"CustomAmount1", u"Amount 1"}, {"CustomAmount2", u"Amount 2"}, {"CustomAmount3", u"Amount 3"},
              {"Notes", nullptr}});
      break;
    // Steps without a field list have no window to show.
    default: return;
  }
  // Must follow the field declarations, from which the menu is made.
  window->BuildFieldMenu();
  window->DBTable = &FDm.Table(table);
  window->FileName = FileName;
  window->TargetFolderId = FolderId;
  if (Tabs && (step == 43 || step == 44 || step == 45)) window->SetDelimiter(u"\t");
  if (step == 43) {
    // Events are stored under a resource, so its id is set and the folder becomes 0.
    window->TargetResourceId = cbUserImportFile->Hint();
    window->TargetFolderId = 0;
  }
  // When ShowColumnWindow is set it runs in place of the modal window, and its result is treated
  // the same way.
  const TModalResult result = ShowColumnWindow ? ShowColumnWindow(*window) : window->ShowModal();
  window.reset();
  // Any result but mrOk means that no records were added, so the display is still current.
  if (result != mrOk) return;
  if (step == 43) {
    // Events appear in the calendar and not in a folder tree, so they need a different refresh.
    TICalendarImport(FDm).ReloadCalendar();
    return;
  }
  const WizTStepFolder* codes = WizFindFolder(step);
  if (codes != nullptr) RefreshSection(codes->Section);
}

// Works in two passes: first all cards are parsed and mapped in memory, then all rows are stored.
// Returns the number stored and reports failure by an exception, which the caller shows.
Integer TImportExportForm::ImportVCardFile(const WideString& FileName, Integer FolderId) {
  if (VCardMapper == nullptr) throw Exception("No vCard reader is available to import " + UTF8Encode(FileName));
  TStringList lines;
  lines.LoadFromFile(UTF8Encode(FileName));
  const auto cards = WizSplitCards(lines);
  // The column names are plain pointers, so the mapper must return names that outlive the rows,
  // such as literals.
  struct TRow {
    std::vector<std::pair<const char*, WideString>> Columns;
    TDateTime Birthday;
  };
  std::vector<TRow> rows;
  // Every card is read before anything is stored: a damaged card stores
  // none of the file.
  for (const auto& text : cards) {
    TStringList cardLines;
    for (const AnsiString& line : text) cardLines.Add(line);
    TIdVCard card;
    card.ReadFromStrings(cardLines);
    // A card's birthday of 1 or less counts as missing and is stored as 0.
    rows.push_back({VCardMapper(card), card.Birthday > 1 ? card.Birthday : 0});
  }
  TPlixDBTable& contacts = FDm.Table("Contacts");
  // Taken once, so that all contacts of a file carry the same creation time.
  const TDateTime now = Now();
  // One transaction spans the file, so that a record that fails in the middle does not leave the
  // earlier ones behind.
  RunInOneTransaction(FDm.VxOrg(), [&] {
    for (const TRow& row : rows) {
      // Append opens a new record that has to end in Post or Cancel, which is why the fields are
      // filled inside a try block.
      contacts.Append();
      try {
        contacts.SetInteger("Folder", FolderId);
        contacts.SetDateTime("CreationTime", now);
        contacts.SetDateTime("LastModificationTime", now);
        // A fresh id for each contact, so importing the same file twice gives separate records.
        contacts.SetWideString("EntryID", UTF8Decode(CreateGUIDText()));
        for (const auto& [column, value] : row.Columns) {
          // The setter depends on the column's type: memo columns take their text through
          // SetWideMemo, the others through SetWideString.
          const TFieldType type = contacts.GetFieldDataType(column);
          if (type == ftWideMemo || type == ftMemo)
            contacts.SetWideMemo(column, value);
          else
            contacts.SetWideString(column, value);
        }
        // Set after the mapped columns, so the parsed date wins if the mapper supplied a birthday
        // too.
        contacts.SetDateTime("Birthday", row.Birthday);
        contacts.Post();
      } catch (...) {
        // Drops the half-filled record before the exception goes on to end the transaction;
        // otherwise the table would remain in the middle of an append.
        contacts.Cancel();
        throw;
      }
    }
  });
  return static_cast<Integer>(rows.size());
}

// Starts the import: checks the file first and the target second, then picks a reader by step and
// extension. A failed check returns and leaves the page open for correction.
void TImportExportForm::plixButton2Click(TObject*) {
  const WideString file = edFile->Text();
  if (file.empty()) {
    ShowMessageBox(mkError, u"Please click on Browse and choose a file.", AnsiString());
    return;
  }
  if (!FileExists(UTF8Encode(file))) {
    ShowMessageBox(mkError, u"Unable to import data from this file because it doesn't exist.", AnsiString());
    return;
  }
  // Copied once, so the whole run works with the same step while dialogs are open.
  const Integer step = FCurrentStep;
  Integer folder = 0;
  // Events have no folder codes and skip this block; their target is checked further down.
  if (const WizTStepFolder* codes = WizFindFolder(step)) {
    // Opens the chooser only when the button holds no folder yet. Cancelling it ends the import
    // without a message.
    if (!ChooseFolderFor(step, eb_ItemFolder, true, folder)) return;
    if (folder == 0) {
      ShowMessageBox(mkError, codes->NoFolder, AnsiString());
      return;
    }
  }
  // Events without a resource would be stored where no calendar shows them.
  if (step == iesImportEvents && cbUserImportFile->Hint().empty()) {
    ShowMessageBox(mkError, u"Please choose a Vellumix Resource, from the list, to place the Events in.",
                   AnsiString());
    return;
  }
  // Lower case makes "List.CSV" and "list.csv" take the same path.
  const WideString ext = WideLowerCase(WizFileExt(file));
  const bool delimited = ext == u".csv" || ext == u".tsv";
  if (step == iesImportEvents && ext == u".ics") {
    TICalendarImport import(FDm);
    import.OnProgress = [this](Int64 Done, Int64 Total) {
      // The progress counts are 64-bit, the bar's range is not. A total of 3,000,000,000 is
      // limited to 2,147,483,647, where a plain cast would turn it negative.
      ProgressBarImportFile->SetMax(static_cast<Integer>(std::min<Int64>(Total, 0x7fffffff)));
      ProgressBarImportFile->SetPosition(static_cast<Integer>(std::min<Int64>(Done, 0x7fffffff)));
    };
    import.ImportFile(file, cbUserImportFile->Hint(), cbUserImportFile->Caption());
  } else if (step == iesImportContacts && ext == u".vcf") {
    // Stays 0 when the import throws, and that is then the number reported.
    Integer stored = 0;
    try {
      stored = ImportVCardFile(file, folder);
    } catch (const std::exception& e) {
      ShowMessageBox(mkError, UTF8Decode(e.what()) + u". Nothing was imported.", AnsiString());
    }
    RefreshSection(SectionContacts);
    ReportImported(file, stored);
  } else if (step == iesImportMail) {
    // Mail goes to its reader whatever the extension; the file's kind is not examined here.
    const TMailImportResult result = ImportMailFile(FDm, folder, UTF8Encode(file), [this](Int64 Done, Int64 Total) {
      ProgressBarImportFile->SetMax(static_cast<Integer>(std::min<Int64>(Total, 0x7fffffff)));
      ProgressBarImportFile->SetPosition(static_cast<Integer>(std::min<Int64>(Done, 0x7fffffff)));
    });
    if (!result.Ok) ShowMessageBox(mkError, UTF8Decode(result.Error), AnsiString());
    RefreshSection(SectionMessages);
    // The count is used only when the reader reports success; otherwise 0 is shown after the error
    // message.
    ReportImported(file, result.Ok ? result.Stored : 0);
  } else if (delimited && step != iesImportMail) {
    // For .tsv files the second argument is true, telling the method that the columns are parted
    // by tabs.
    ImportDelimitedFile(file, ext == u".tsv", folder);
  } else {
    // An extension the step cannot read.
    ReportImported(file, 0);
  }
  // Reached after each of the branches above. The checks at the top return earlier and stay on the
  // import page.
  ShowStep(iesFinished);
}

// ---- the export page ----

void TImportExportForm::plixButton5Click(TObject*) {
  // The dialog belongs to the data module and is shared, so each property used here is set again
  // before it is shown.
  TSaveFileDialog& dialog = FDm.SaveDialog1;
  dialog.Title = u"Vellumix  - Export File";
  dialog.InitialFolder = FDm.Settings.LastExportCSVListPath;
  switch (FCurrentStep) {
    case 60: dialog.Filter = u"vCalendar/iCalendar files (*.ics)|*.ics|Comma Separated Values files (*.csv)|*.csv"; break;
    case 62: dialog.Filter = u"Comma Separated Values files(*.csv)|*.csv|"; break;
    case 64: dialog.Filter = u"EML Message files(*.eml)|*.eml|Generic MailBox data files (*.mbx)|*.mbx"; break;
    case 65: dialog.Filter = u"Comma Separated Values files (*.csv)|*.csv"; break;
    default: dialog.Filter = u"Comma Separated Values files(*.csv)|*.csv"; break;
  }
  dialog.FilterIndex = 1;
  dialog.DefaultExtension = WideString();
  // Empties what an earlier use left, so no old file name is proposed.
  dialog.FileName = WideString();
  WideString file;
  // Without a dialog service, after a cancel or with an empty name, both the box and the
  // remembered folder stay as they were.
  if (FDm.Dialogs == nullptr || !FDm.Dialogs->AskSaveFile(dialog, file) || file.empty()) return;
  // For "/out/list.csv" this is "/out/". It is remembered as the starting folder for the next
  // export.
  const WideString folder = UTF8Decode(IncludeTrailingPathDelimiter(ExtractFilePath(UTF8Encode(file))));
  dialog.InitialFolder = folder;
  FDm.Settings.LastExportCSVListPath = folder;
  edExportFile->SetText(file);
}

// Checks format, source and file name in that order and then calls RunExport, which relies on
// these checks having passed.
void TImportExportForm::plixButton4Click(TObject*) {
  const TSignInState& user = FDm.SignInState();
  // The right is tested again at the click, since the sign-in may have changed after the page was
  // opened.
  if (!user.SignedIn || !user.HasRight(RightExport)) return;
  if (ChosenExportFormat() == -1) {
    ShowMessageBox(mkError, u"Please choose a file format from the list provided.", AnsiString());
    return;
  }
  // Applies only when a folder is the source; for events this same radio button means a resource.
  if (FCurrentStep != iesExportEvents && rbExportSpecificFolder->Checked() && eb_ItemExportFolder->Tag() < 1) {
    ShowMessageBox(mkError, u"Please choose a Vellumix Folder or change the option of which items to export.",
                   AnsiString());
    return;
  }
  const WideString file = edExportFile->Text();
  // A box holding only a folder, or a folder and an extension (what the
  // format list leaves in an empty box), names no file.
  const size_t slash = file.find_last_of(u'/');
  const WideString name = slash == WideString::npos ? file : file.substr(slash + 1);
  // The sizes are equal when nothing stands before the extension. "/out/.csv" compares 4 with 4
  // and "/out/" compares 0 with 0, so both are refused, while "list" compares 4 with 0 and passes.
  if (name.size() == WizFileExt(name).size()) {
    ShowMessageBox(mkError, u"Please choose or browse to a filename to save the data in.", AnsiString());
    return;
  }
  RunExport();
}

// Collects which records to write, then calls the writer for the step and format. A failure shows
// a message and keeps the page open, so the user can change the name and start again.
void TImportExportForm::RunExport() {
  const Integer step = FCurrentStep;
  const Integer format = ChosenExportFormat();
  TExportRows rows;
  if (rbExportAllRecords->Checked()) {
    rows.Option = TExportRowOption::AllRecords;
  } else if (rbExportSelectedRecords->Checked() || rbExportShownRecords->Checked()) {
    const bool selected = rbExportSelectedRecords->Checked();
    rows.Option = selected ? TExportRowOption::SelectedRecords : TExportRowOption::ShownRecords;
    TBaseVirtualTree* list = nullptr;
    if (const WizTExportSection* section = WizFindExportSection(step))
      if (auto* window = dynamic_cast<TSectionItemList*>(FDm.SectionForms[static_cast<size_t>(section->Section)]))
        list = window->ItemList();
    // Without the section's list there is nothing selected or shown.
    if (list == nullptr) return;
    // Walks the list from top to bottom, so the ids are gathered in the order the user sees.
    for (TVirtualNode* node = list->GetFirst(); node != nullptr; node = list->GetNext(node)) {
      if (selected && !list->Selected(node)) continue;
      // Nodes that are no list records, or whose id is not above 0, name no stored record and are
      // left out.
      if (auto* record = dynamic_cast<TListNodeRecord*>(list->NodeRecord(node)))
        if (record->ListItemId() > 0) rows.Ids.push_back(record->ListItemId());
    }
  } else {
    rows.Option = TExportRowOption::SpecificFolder;
    // plixButton4Click has made sure that this is at least 1, except for events, which are dealt
    // with next.
    rows.FolderId = eb_ItemExportFolder->Tag();
  }
  if (step == iesExportEvents) {
    // The first option of the events is the chosen resource's events, not a
    // folder's; "All Events" are the events of every resource.
    if (rows.Option == TExportRowOption::SpecificFolder) {
      // The resource id does the narrowing here. For "All Events" it is left empty, and that is
      // the difference between the two choices.
      rows.Option = TExportRowOption::AllRecords;
      rows.FolderId = -1;
      rows.ResourceID = cbUser->Hint();
    }
  }
  ProgressBarExport->SetPosition(0);
  const TExportProgress progress = [this](Integer Done, Integer Total) {
    // Keeps the range at 1 or more, as an export without records reports a total of 0.
    ProgressBarExport->SetMax(std::max(Total, 1));
    ProgressBarExport->SetPosition(Done);
    // The export blocks the message loop, so the window is repainted by hand. Doing it at every
    // 25th record keeps the painting from slowing the run.
    if (Done % 25 == 0) Repaint();
  };
  WideString file = edExportFile->Text();
  try {
    if (step == iesExportMail) {
      // Format 2 of the mail page is the mailbox; anything else is written as EML. The extension
      // is made to match the format whatever the user typed.
      ExportMailMessages(FDm, format == 2 ? TMailExportFormat::MailBox : TMailExportFormat::EmlMessage,
                         WizReplaceExt(file, format == 2 ? u".mbx" : u".eml"), rows, progress);
    } else if (step == iesExportEvents && format == 1) {
      // The file gets the format's extension, and the box is updated so that it shows the name
      // really written.
      file = WizReplaceExt(file, u".ics");
      edExportFile->SetText(file);
      ExportEventsToICalendar(FDm, file, rows, progress);
    } else {
      file = WizReplaceExt(file, u".csv");
      edExportFile->SetText(file);
      // The starting value serves events exported as CSV, which have no case in the switch below.
      Integer code = ExportCodeEvents;
      switch (step) {
        case iesExportTasks: code = ExportCodeTasks; break;
        case iesExportContacts: code = ExportCodeContacts; break;
        case iesExportResources: code = ExportCodeResources; break;
        case iesExportBookmarks: code = ExportCodeBookmarks; break;
        default: break;
      }
      ExportTableToCSV(FDm, code, file, rows, progress);
    }
  } catch (const std::exception& e) {
    // The writers leave an older file of that name as it was.
    ShowMessageBox(mkError, UTF8Decode(e.what()), AnsiString());
    // Leaves the step unchanged, so the finished page does not appear after a failed export.
    return;
  }
  // Fills the bar even if the last progress call fell short of the total or none came.
  ProgressBarExport->SetPosition(ProgressBarExport->Max());
  ShowStep(iesFinished);
}

// ---- the Outlook pages ----

void TImportExportForm::StartButtonClick(TObject*) {
  if (!FDm.VxOrg().GetConnected()) return;
  ShowMessageBox(mkError, u"Unable to connect to Outlook.", AnsiString());
}
