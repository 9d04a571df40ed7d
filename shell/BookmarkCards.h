// The bookmark cards of an empty browser tab: one card per bookmark, the
// most visited or the recently visited ones, read from table Bookmarks and
// laid out on a card grid.
#pragma once

#include <array>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Graphics.h"

class TcgCellObject;
class TplixContactGrid;

// At most this many cards.
inline constexpr Integer MaxBookmarkCards = 180;
// BookmarkGridSortBy: 1 the most visited, anything else the recent visits.
inline constexpr Integer BookmarkSortMostVisited = 1;

// The columns a card reads.
struct TBookmarkCardRow {
  Integer Id = 0;
  Integer FlagMarker = 0;  // flag1
  Integer Rating = 0;      // flag2, 0..100
  Integer Visits = 0;      // flag3
  Integer CustomColor = 0;  // flag5; 0 or clNone for none
  WideString Title;
  WideString URL;
  TDateTime LastVisit = 0;
  WideString Comments;
  std::vector<Byte> Thumbnail;  // a JPEG picture, possibly empty
};

// What a card takes from the palette and the settings.
struct TBookmarkCardLook {
  TColor Window = clWindow;
  TColor Text = clWindowText;
  TColor Frame = clBtnShadow;
  TColor Base = clBtnFace;
  bool UseRatingColours = false;
  // ListRatingTextColor00 .. 09.
  std::array<TColor, 10> RatingColours{};
};

// The query of the grid for the order (date90 and date99 its parameters).
WideString BookmarkGridSQL(Integer SortBy);
// The band 0..9 of a rating 1..100 (1-9 band 0, ..., 90-100 band 9); -1
// for any other rating.
Integer BookmarkRatingBand(Integer Rating);
// The card's text lines and colours for the row; the grid's card width.
void FillBookmarkCard(TcgCellObject& Card, const TBookmarkCardRow& Row, Integer CardWidth,
                      const TBookmarkCardLook& Look);
// The look from the palette and the data module's settings.
TBookmarkCardLook CurrentBookmarkCardLook();
// Refills the grid from the open database on the day Today: only while
// table Bookmarks is open; without right 97 the grid is only cleared.
// Returns the number of cards.
Integer ShowBookmarkThumbnails(TplixContactGrid& Grid, Integer SortBy, Integer CardWidth, TDateTime Today);
