// The publication and data files of the earlier note product (".qlp",
// ".qlr"): one binary format for all seven versions, read into memory at
// once. The reader's window and the documents import both read through
// ReadPublication; the window shows what it leaves in a TPublication.
//
// Texts keep the types of the file: short strings (font names, passwords,
// the settings' and bookmarks' texts) stay the file's bytes, written under
// the code page windows-1252 (SystemAnsiToWide gives their wide form); note
// titles of versions before 4.0 are converted from that code page, those of
// 4.0 are UTF-16 in the file.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "platform/rtl/Streams.h"
#include "platform/rtl/Types.h"

// Internal version numbers, which order the versions.
inline constexpr Integer PublicationVersion10 = 10;
inline constexpr Integer PublicationVersion15 = 20;
inline constexpr Integer PublicationVersion21 = 21;
inline constexpr Integer PublicationVersion25 = 25;
inline constexpr Integer PublicationVersion30 = 30;
inline constexpr Integer PublicationVersion36 = 36;
inline constexpr Integer PublicationVersion40 = 40;

// Note kinds (TNodeDataV4::Kind).
inline constexpr Integer nkFolderPage = 0;
inline constexpr Integer nkNoView = 1;
inline constexpr Integer nkRichText = 2;
inline constexpr Integer nkDrawing = 3;
inline constexpr Integer nkPicture = 4;
inline constexpr Integer nkBlockDocument = 5;

// Body formats of rich-text notes: a ZipBlockStream of RVF text, RTF text;
// any other value is RVF text.
inline constexpr Integer bfZipBlockRVF = 25;
inline constexpr Integer bfRTF = 35;

// Kinds of the reader's messages.
enum TReaderMessageKind : Integer { rmkWarning = 0, rmkError = 1, rmkInformation = 2, rmkConfirmation = 3 };

// The 1056-byte settings block of versions 3.0 and later. Options count as
// set when equal to 1; a file without the block leaves everything 0.
struct TPublicationSettings {
  AnsiString PublicationTitle;  // up to 80 characters: caption, splash title, information
  AnsiString InfoLine2;         // up to 80
  AnsiString InfoLine3;         // up to 255
  Integer LogoAction = 0;       // 0 nothing, 1 web address, 2 mail address, 3 information dialog
  AnsiString WebAddress;        // up to 255
  AnsiString MailAddress;       // up to 255
  Integer ShowToolbar = 0;
  Integer ShowNavigator = 0;
  Integer AllowSelection = 0;
  Integer AllowPrinting = 0;
  Integer AllowNavigatorToggle = 0;
  Integer AllowSearch = 0;
  Integer AllowBookmarks = 0;
  Integer AllowFontSize = 0;
  Integer SplashFadeIn = 0;
};

// The 148-byte style of the contents tree; the reader applies only the four
// style bytes (non-zero = set).
struct TTreeTextStyle {
  AnsiString FontName;
  Integer FontSize = 0;
  Integer FontColor = 0;
  Integer BackgroundColor = 0;
  Byte Bold = 0;
  Byte Italic = 0;
  Byte Underline = 0;
  Byte StrikeOut = 0;
};

// One 144-byte bookmark record.
struct TPublicationBookmark {
  Byte Flag = 0;         // 1 in bookmarks added by the reader
  Integer IsCustom = 0;  // 1 = the reader's user added it (kept outside the file)
  Integer NoteId = 0;
  AnsiString Name;       // up to 80 characters
  // The twelve int32 from offset 96: the third is 1 and the fourth 0 in the
  // reader's own bookmarks, the sixth is LastTopRow.
  std::array<Integer, 12> Values{};

  Integer LastTopRow() const { return Values[5]; }
};

// One entry of the flag list, kept and not used further.
struct TvFlags {
  Integer Value1 = 0;
  WideString Text;
  Integer Value2 = 0;
};

// One note. Numbers are 0 unless the file or the defaults of its version
// give them; the three streams always exist, empty when the file has none.
struct TNodeDataV4 {
  TNodeDataV4();
  TNodeDataV4(TNodeDataV4&&) noexcept;
  TNodeDataV4& operator=(TNodeDataV4&&) noexcept;
  ~TNodeDataV4();

  // The parent note's index in TPublication::Notes, -1 for a top-level note.
  Integer Parent = -1;

  Byte Expanded = 0;
  Integer NoteId = 0;
  WideString Title;
  WideString Text2;
  WideString Text3;
  WideString CardText;
  Integer Reserved24 = 0;
  Integer Level = 0;  // as stored before version 4.0; 0 for 4.0
  Integer Kind = 0;
  Integer ImageIndex = 0;
  Integer PageColor = 0;
  Integer ArrangeCards = 0;
  Integer CardWidth = 0;
  Integer CardHeight = 0;
  Integer CardTitleColor = 0;
  Integer CardBodyColor = 0;
  Integer CardBorderColor = 0;
  Integer CardBorderWidth = 0;
  Byte CardBorderVisible = 0;
  Byte CardShadowVisible = 0;
  Integer CardShadowColor = 0;
  Integer CardShadowOffsetX = 0;
  Integer CardShadowOffsetY = 0;
  Integer CardShadowBlur = 0;
  Integer CardShadowIntensity = 0;
  Integer RowColor = 0;
  AnsiString Text116;  // up to 64 characters
  Integer Value196 = 0;
  Integer Value204 = 0;  // not used; records of 320 bytes keep their int32 at 116 here
  Integer BackgroundMode = 0;
  Integer CardLeft = 0;
  Integer CardTop = 0;
  Integer PageNumber = 0;  // rich-text notes loaded so far, this one included when it is one
  AnsiString FontName;     // up to 64 characters
  Integer FontColor = 0;
  Integer FontSize = 0;
  Byte FontBold = 0;
  Byte FontItalic = 0;
  Byte FontUnderline = 0;
  Byte FontStrikeOut = 0;
  AnsiString NotePassword;  // up to 64 bytes, scrambled as stored; empty = none
  TDateTime Created = 0;
  TDateTime DateTime2 = 0;
  TDateTime LastViewed = 0;
  Integer BodyFormat = 0;
  Integer ImageFormat = 0;
  // The note's own icon (icon file data): the window adds it to its icon
  // list and gives the note that icon instead of ImageIndex.
  std::unique_ptr<TMemoryStream> IconData;
  std::unique_ptr<TMemoryStream> CardImage;  // Windows bitmap drawn on the card
  std::unique_ptr<TMemoryStream> Body;       // the content, by Kind
};

// Everything a load leaves. Notes are in tree order (depth first); a parent
// always comes before its children.
struct TPublication {
  Integer Version = 0;  // internal version number; 0 before a load
  std::vector<TNodeDataV4> Notes;
  TPublicationSettings Settings;
  TBytes SplashPicture;  // JPEG
  TBytes LogoPicture;    // Windows bitmap
  TTreeTextStyle TreeTextStyle;
  // Versions 3.0 and later set the contents tree's background: the bitmap
  // when TreeBackground holds bytes, none when it is empty. Earlier versions
  // leave the tree's background as it was.
  Boolean SetsTreeBackground = false;
  TBytes TreeBackground;
  std::vector<TPublicationBookmark> Bookmarks;
  std::vector<TvFlags> Flags;
  Integer RichTextPageCount = 0;
  Integer OtherNoteCount = 0;
  Integer HighestNoteId = 0;
  Integer StartNoteId = -1;  // as stored; -1 for none (always for version 1.0)
  // The note to focus after the load (the last one with StartNoteId), -1
  // when no note has that id; whether that note has its own password.
  Integer StartNote = -1;
  Boolean StartNoteHasPassword = false;
};

// What the load asks of the window: the password dialog and the message.
class TPublicationPrompts {
public:
  virtual ~TPublicationPrompts() = default;
  // True with the typed text when the user confirms. Version is the file's
  // internal version number, for dialogs that word their question by it.
  virtual Boolean InputPassword(WideString& Value, const WideString& Caption, const WideString& Prompt,
                                Boolean Masked, Integer Version) = 0;
  virtual void ShowReaderMessage(TReaderMessageKind Kind, const WideString& Text) = 0;
};

// The ways the documents import reads the same files.
struct TPublicationReadOptions {
  // Stop the note loop when 8 bytes or fewer remain (the trailer of a
  // publication carried by a program file); otherwise go on to the end.
  Boolean TrailerAllowance = true;
  // A 4.0 body running past the end of the stream ends the note loop and
  // keeps the note without body; otherwise it is a read error.
  Boolean BodyEndTest = true;
};

// Reads the publication at Stream's position into Publication, which is
// emptied first in every case. Size is the publication's byte count, which
// the loader does not need: the ends are the stream's own.
//
// False, without a message, when there is no stream, the stream holds too
// few bytes for its version's header, the signature is unknown, reading the
// signature or the password field fails, or the password dialog is
// cancelled. A wrong password shows "The password you entered was
// incorrect." (Error) and gives False. After the header, a record, block or
// text that the end of the stream cuts short raises EReadError (and leaves
// Publication empty).
Boolean ReadPublication(TStream* Stream, Integer Size, TPublication& Publication, TPublicationPrompts& Prompts,
                        const TPublicationReadOptions& Options = {});

// The stored form of a file or note password: ScrambleText over the whole
// text under the file key Key.
AnsiString ScramblePassword(const AnsiString& Password, Word Key);
