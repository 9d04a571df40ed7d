/*
 * Gives the pack's tests a live window to work in and a way to compare documents as text. SetUp
 * builds a form with a rich editor, an action list and the action pack joined to that editor, and
 * TearDown takes them apart with the pack first. LoadSample then fills the editor with three known
 * paragraphs. Outline walks the editor's items, looks up their styles and writes them into one
 * string, going into table cells by recursion. ScreenshotFile supplies the path for pictures.
 */
#include "PackFixture.h"

#include "platform/richview/RVTable.h"
#include "platform/rtl/Strings.h"

namespace packtest {

namespace {

std::string W(const WideString& S) { return UTF8Encode(S); }

// Writes name and size, then a mark for each property that departs from plain black text. Bold red
// DejaVu Sans at 12 gives "DejaVu Sans 12 b c255".
std::string FontText(const TFontInfo& F) {
  std::string s = W(F.FontName) + " " + std::to_string(F.Size);
  if (F.Style.Contains(fsBold)) s += " b";
  if (F.Style.Contains(fsItalic)) s += " i";
  if (F.Style.Contains(fsUnderline)) s += " u";
  if (F.Style.Contains(fsStrikeOut)) s += " s";
  if (F.Overline) s += " o";
  if (F.Jump) s += " link";
  if (F.Color != rvclBlack) s += " c" + std::to_string(F.Color);
  if (F.BackColor != rvclNone) s += " bg" + std::to_string(F.BackColor);
  return s;
}

std::string ParaText(const TParaInfo& P) {
  // Indexed by the alignment's enum value, so the words must stay in the order of the constants,
  // and a new constant needs a word here.
  static const char* const align[] = {"left", "right", "center", "justify"};
  std::string s = align[P.Alignment];
  if (P.LeftIndent) s += " li" + std::to_string(P.LeftIndent);
  if (P.FirstIndent) s += " fi" + std::to_string(P.FirstIndent);
  // 100 percent is the normal case and is left out. Other spacing types are written even at 100,
  // but as the bare number, without their unit.
  if (P.LineSpacing != 100 || P.LineSpacingType != rvlsPercent) s += " ls" + std::to_string(P.LineSpacing);
  if (P.NoWrap) s += " nowrap";
  if (P.RightToLeft) s += " rtl";
  if (P.Background.Color != rvclNone) s += " bg" + std::to_string(P.Background.Color);
  if (P.Border.Style != rvbNone) s += " border" + std::to_string(P.Border.Style);
  return s;
}

// Appends to Out one line per paragraph, headed by its style in brackets and followed by its
// items. Style numbers are looked up with at(), so a number outside the style tables throws
// instead of reading stray memory.
void OutlineList(const TCustomRVData& D, const TRVStyle& S, std::string& Out) {
  for (Integer i = 0; i < D.ItemCount(); ++i) {
    const TCustomRVItemInfo& it = D.GetItem(i);
    if (it.ParaStart) {
      Out += "\n[" + ParaText(S.ParaStyles.at(static_cast<std::size_t>(it.ParaNo))) + "]";
      if (it.PageBreakBefore) Out += " pagebreak";
    }
    switch (it.Kind) {
      case rvkText:
        // Empty runs that edits leave behind show nothing.
        if (it.TextLength() == 0) break;
        Out += " {" + W(it.TextW()) + "|" + FontText(S.TextStyles.at(static_cast<std::size_t>(it.StyleNo))) +
               (it.Tag.empty() ? "" : "|" + W(it.Tag)) + "}";
        break;
      case rvkListMarker: {
        const TRVListInfo& l = S.ListStyles.at(static_cast<std::size_t>(it.ListNo));
        // Describes the list by its first level's type, whatever level the marker has; -1 marks a
        // list without levels.
        Out += " <list " + std::to_string(l.Levels.empty() ? -1 : l.Levels[0].ListType) + ">";
        break;
      }
      case rvkBreak: Out += " <hr " + std::to_string(it.BreakColor) + ">"; break;
      case rvkTable: {
        const TRVTableItemInfo& t = *it.Table;
        Out += " <table " + std::to_string(t.RowCount()) + "x" + std::to_string(t.ColCount()) + " w" +
               std::to_string(t.BestWidth) + " pad" + std::to_string(t.CellPadding) + " c" + std::to_string(t.Color);
        for (Integer r = 0; r < t.RowCount(); ++r)
          for (Integer c = 0; c < t.ColCount(); ++c) {
            const TRVTableCellData* cell = t.Cells(r, c);
            Out += " (" + std::to_string(r) + "," + std::to_string(c);
            // A merged cell leaves null in the places it covers. Two cells merged in a 1x2 table
            // begin " (0,0 span2x1" and end with " (0,1 covered)"; the column span comes first.
            if (!cell) {
              Out += " covered)";
              continue;
            }
            Out += " span" + std::to_string(cell->ColSpan) + "x" + std::to_string(cell->RowSpan) + " va" +
                   std::to_string(cell->VAlign) + " b" + std::to_string(cell->VisibleBorders) + " c" +
                   std::to_string(cell->Color) + ":";
            std::string inner;
            // A cell is a document of its own with the same styles, so nested tables are outlined
            // the same way.
            OutlineList(*cell, S, inner);
            Out += inner + ")";
          }
        Out += ">";
        break;
      }
      default: Out += " <item " + std::to_string(it.Kind) + ">";
    }
  }
}

}  // namespace

// The editor must have a style attached, as SetUp does, because the pointer is dereferenced.
std::string Outline(TCustomRichViewEdit& Edit) {
  std::string out;
  OutlineList(Edit.RVData(), *Edit.Style(), out);
  return out;
}

// The folder comes from VX_SCREENSHOTS, or lies under the system's temporary directory when that
// is not set. It is created on demand, and one that exists already is fine.
std::string ScreenshotFile(const std::string& Name) {
  const char* dir = std::getenv("VX_SCREENSHOTS");
  const std::filesystem::path folder =
      dir ? dir : (std::filesystem::temp_directory_path() / "richactions-screenshots");
  std::filesystem::create_directories(folder);
  return (folder / Name).string();
}

void PackTest::SetUp() {
  VclTest::Begin();
  Form = std::make_unique<TForm>(nullptr, 0);
  Form->SetBounds(100, 100, 520, 380);
  Style.TextStyles[0].FontName = u"DejaVu Sans";
  Style.TextStyles[0].Unicode = true;
  // The form owns the editor and the action list, so the raw pointers are valid until Form is
  // reset and must not be deleted.
  Edit = new TRichViewEdit(Form.get());
  Edit->SetParent(Form.get());
  Edit->SetBounds(0, 0, 500, 360);
  Edit->SetStyle(&Style);
  List = new TActionList(Form.get());
  Pack = std::make_unique<TrvActionPack>(Form.get(), List, &Panel);
  Pack->SetEditor(Edit);
  Form->Show();
  VclTest::RunPostedMessages();
}

void PackTest::TearDown() {
  // The pack goes first, while the editor and action list it was given still exist. Messages left
  // by the form's end are run before the platform is shut down.
  Pack.reset();
  Form.reset();
  VclTest::RunPostedMessages();
  VclTest::End();
}

void PackTest::LoadSample() {
  Edit->Clear();
  Edit->AddNLW(u"Hello world", 0, 0);
  Edit->AddNLW(u"Second line here", 0, 0);
  Edit->AddNLW(u"Third", 0, 0);
  // Items added in code have no layout until Format runs, so it comes before the caret is placed.
  Edit->Format();
  Edit->CaretToStart();
}

}  // namespace packtest
