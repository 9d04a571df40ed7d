/*
 * Fills a card grid with bookmarks read by a query on the open database. ShowBookmarkThumbnails
 * drives the rest: it checks that the table is open and the user holds the right, picks the SQL
 * for the order, and turns each record into a row struct. FillBookmarkCard then makes a card from
 * that row and a look taken once from the palette and settings. It touches neither the database
 * nor the data module, so all it needs must be in its arguments.
 */
#include "shell/BookmarkCards.h"

#include <algorithm>
#include <memory>

#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"
#include "controls/cgCellObject.h"
#include "controls/plixContactGrid.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_utils.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/gr32/Color32.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Unicode.h"
#include "platform/vcl/Jpeg.h"

namespace {

// The right that shows the cards at all.
constexpr Integer RightBookmarkCards = 97;
// All cards have the same height; only their width comes from the caller.
constexpr Integer CardHeight = 200;

// Each channel lowered by 32, not below 0.
TColor LoweredBy32(TColor Colour) {
  // System colours are resolved to plain channels first, since they are not channel values
  // themselves. The channels are unsigned, so each is compared with 32 before subtracting;
  // otherwise a dark one would wrap round to a huge value. For example 0xF01080 becomes 0xD00060.
  const Cardinal c = ColorToRGB(Colour);
  auto down = [](Cardinal v) { return v > 32 ? v - 32 : 0u; };
  return static_cast<TColor>(down(c & 0xFF) | down((c >> 8) & 0xFF) << 8 | down((c >> 16) & 0xFF) << 16);
}

// The key identifies the line on the card. When the card gives no line for it, the text is
// silently dropped.
void AddCardLine(TcgCellObject& Card, Integer Key, Integer Kind, const WideString& Text, TColor Colour) {
  if (TcgCellData* line = Card.AddData(Key)) {
    line->Kind = Kind;
    line->Text = Text;
    line->TextColor = Color32(Colour);
  }
}

// A thumbnail that is no JPEG leaves the card without a picture.
void LoadThumbnail(TcgCellObject& Card, const std::vector<Byte>& Data) {
  // The bytes are copied to a stream, rewound, decoded as a JPEG and converted to a bitmap. The
  // card takes ownership only after all of that worked, and the handler resets both picture
  // fields, so HasPicture is true only with a picture present.
  if (Data.empty()) return;
  try {
    TMemoryStream stream;
    stream.WriteBuffer(Data.data(), static_cast<Int64>(Data.size()));
    // Writing leaves the position at the end, so without the rewind the decoder would find nothing
    // to read.
    stream.SetPosition(0);
    TJPEGImage jpeg;
    jpeg.LoadFromStream(stream);
    auto picture = std::make_unique<TBitmap32>();
    picture->Assign(&jpeg);
    if (picture->Empty()) return;
    Card.Picture = std::move(picture);
    Card.HasPicture = true;
  } catch (const Exception&) {
    Card.Picture.reset();
    Card.HasPicture = false;
  }
}

}  // namespace

// The recent order carries the parameters date90 and date99, which must be set before opening; the
// most-visited order has none and leaves out bookmarks without a visit. Neither text limits the
// number of records. The sort order makes sure that the cap in the caller's loop keeps the top
// ones.
WideString BookmarkGridSQL(Integer SortBy) {
  WideString text = u"SELECT * FROM Bookmarks ";
  if (SortBy == BookmarkSortMostVisited) return text + u"where (flag3 >= 1) ORDER BY flag3 DESC;";
  return text + u"where (LastVisit >= :date90) and (LastVisit <= :date99) ORDER BY LastVisit DESC;";
}

// Integer division makes the bands: 9 gives 0, 10 gives 1 and 95 gives 9. A rating of 100 would
// give 10, one past the colour table, and is therefore held at 9.
Integer BookmarkRatingBand(Integer Rating) {
  if (Rating < 1 || Rating > 100) return -1;
  return std::min(Rating / 10, 9);
}

// The order of the steps matters: base colour, then the rating's colour, then the bookmark's own
// colour, each replacing the one before.
void FillBookmarkCard(TcgCellObject& Card, const TBookmarkCardRow& Row, Integer CardWidth,
                      const TBookmarkCardLook& Look) {
  // A bookmark without a title is named by the host of its URL.
  Card.Title = Row.Title.empty() ? UTF8Decode(ExtractURLHost(UTF8Encode(Row.URL))) : Row.Title;
  // rfind with position 0 tests only the start of the text. Comments stored as markup are reduced
  // to plain text, and others are shown as they are.
  Card.Description = Row.Comments.rfind(u"<?xml", 0) == 0 ? HTMLToPlainText(Row.Comments) : Row.Comments;
  Card.ID = Row.Id;
  Card.Height = CardHeight;
  Card.Width = CardWidth;
  Card.BodyColor = Color32(Look.Window);
  if (Card.TitleFont) Card.TitleFont->SetColor(Look.Text);
  if (Card.DescriptionFont) Card.DescriptionFont->SetColor(Look.Frame);
  TColor header = Look.Base;
  const Integer band = BookmarkRatingBand(Row.Rating);
  if (Look.UseRatingColours && band >= 0) header = Look.RatingColours[static_cast<size_t>(band)];
  Card.HeaderColor = Color32(header);
  // A date of 0 means no recorded visit, and the line is then left out.
  if (Row.LastVisit > 0)
    AddCardLine(Card, 1, 0, u"Last visit  " + UTF8Decode(FormatDateTime("t, dddd d mmmm yyyy", Row.LastVisit)),
            Look.Text);
  if (Row.Visits >= 1)
    AddCardLine(Card, 2, 0, UTF8Decode(IntToStr(Row.Visits)) + (Row.Visits == 1 ? u" visit" : u" visits"), Look.Text);
  AddCardLine(Card, 3, 1, Row.URL, ThemeHyperlink);
  AddCardLine(Card, 4, 0, u" ", Look.Text);
  if (Row.CustomColor != 0 && static_cast<TColor>(Row.CustomColor) != clNone) {
    // The own colour covers body, header and frame alike, darkened by 32 per channel, and so
    // overrides a rating colour set above.
    const TColor32 custom = Color32(LoweredBy32(static_cast<TColor>(Row.CustomColor)));
    Card.BodyColor = Card.HeaderColor = Card.FrameColor = custom;
    Card.ShowFrame = true;
  }
  LoadThumbnail(Card, Row.Thumbnail);
  // The picture becomes a link to the page only if the thumbnail could really be decoded.
  if (Card.HasPicture) Card.PictureURL = UTF8Encode(Row.URL);
}

TBookmarkCardLook CurrentBookmarkCardLook() {
  TBookmarkCardLook look;
  look.Window = ThemeWindow;
  look.Text = ThemeWindowText;
  look.Frame = ThemeWindowTextSoft;
  look.Base = ThemeBtnFace;
  if (dm != nullptr) {
    const auto& s = dm->Settings;
    look.UseRatingColours = s.UseListRatingTextColor;
    const Integer colours[10] = {s.ListRatingTextColor00, s.ListRatingTextColor01, s.ListRatingTextColor02,
                                 s.ListRatingTextColor03, s.ListRatingTextColor04, s.ListRatingTextColor05,
                                 s.ListRatingTextColor06, s.ListRatingTextColor07, s.ListRatingTextColor08,
                                 s.ListRatingTextColor09};
    // The ten separate settings are put in band order, so that the result of BookmarkRatingBand
    // can index them directly.
    for (size_t i = 0; i < 10; ++i) look.RatingColours[i] = static_cast<TColor>(colours[i]);
  }
  return look;
}

Integer ShowBookmarkThumbnails(TplixContactGrid& Grid, Integer SortBy, Integer CardWidth, TDateTime Today) {
  // With no open database or table the grid is left exactly as it was and its present count is
  // returned. Clearing starts only after this test.
  if (dm == nullptr || !dm->DatabaseOpen() || !dm->Table("Bookmarks").GetActive()) return Grid.CellCount();
  Grid.Clear();
  Grid.BackgroundColor = Color32(ThemeBtnFace);
  if (!dm->SignInState().HasRight(RightBookmarkCards)) {
    Grid.UpdateView();
    return 0;
  }
  TPlixDBQuery query(&dm->VxOrg());
  query.SetDatabaseName(dm->VxOrg().DatabaseName());
  query.GetSQL().SetText(BookmarkGridSQL(SortBy));
  if (SortBy != BookmarkSortMostVisited) {
    // Cutting off the time of day gives whole days. With Today at 45000.6 the range runs from
    // 44940 to 45001, so visits made later today are still inside it.
    const TDateTime day = static_cast<TDateTime>(static_cast<Int64>(Today));
    query.ParamByName("date90")->SetAsDateTime(day - 60);
    query.ParamByName("date99")->SetAsDateTime(day + 1);
  }
  query.Open();
  const TBookmarkCardLook look = CurrentBookmarkCardLook();
  auto* flagImages = dm->ImageListFlagMarkers;
  auto* smallImages = dynamic_cast<TPlixPngImageList*>(dm->ImageListSmall);
  // The cap is tested on the grid itself, so reading stops as soon as it holds MaxBookmarkCards
  // cards.
  for (query.First(); !query.GetEof() && Grid.CellCount() < MaxBookmarkCards; query.Next()) {
    TBookmarkCardRow row;
    row.Id = query.GetInteger("id");
    row.FlagMarker = query.GetInteger("flag1");
    row.Rating = query.GetInteger("flag2");
    row.Visits = query.GetInteger("flag3");
    row.CustomColor = query.GetInteger("flag5");
    row.Title = query.GetWideString("Title");
    row.URL = query.GetWideString("URL");
    row.LastVisit = query.GetDateTime("LastVisit");
    row.Comments = query.GetWideMemo("Comments");
    // A record may yield no stream, or one of size 0. In both cases Thumbnail stays empty and the
    // card gets no picture.
    if (std::unique_ptr<TStream> blob = query.CreateBlobStream("ThumbImage", TPlixDBQuery::bsRead)) {
      row.Thumbnail.resize(static_cast<size_t>(blob->Size()));
      if (!row.Thumbnail.empty()) blob->ReadBuffer(row.Thumbnail.data(), static_cast<Int64>(row.Thumbnail.size()));
    }
    TcgCellObject* card = Grid.AddCell(0, 0, false);
    FillBookmarkCard(*card, row, CardWidth, look);
    card->HeaderImages = flagImages;
    card->HeaderImageIndex = dm->GetFlagImageIndex(row.FlagMarker);
    card->DataImages = smallImages;
  }
  // The cells are arranged once after the loop, when all of them are present.
  Grid.ArrangeCells(true);
  Grid.UpdateView();
  return Grid.CellCount();
}
