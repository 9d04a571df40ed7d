/*
 * Loads a whole publication stream into a TPublication, moving strictly forward: signature and
 * password field, start note id, then for versions from 3.0 settings, bookmarks and flags, and
 * last the notes until the stream runs out. ReadPublication fills a local object through a loader
 * and hands it over only when the load succeeds. The version found in the header selects the
 * layout of what follows. Fixed-size records are fetched whole and decoded by byte offset, while
 * variable data comes as blocks behind an int32 length. Note nesting is rebuilt from level
 * numbers, with a list of depths kept in step with the notes.
 */
#include "tools/shared/Publication.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/CodePages.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "tools/shared/Scramble.h"

// The streams are created here because the loader dereferences them without a null test.
TNodeDataV4::TNodeDataV4()
    : IconData(std::make_unique<TMemoryStream>()),
      CardImage(std::make_unique<TMemoryStream>()),
      Body(std::make_unique<TMemoryStream>()) {}
// A moved-from note has null stream pointers, so ReadNotes goes on with the element in the vector
// once it has pushed the note.
TNodeDataV4::TNodeDataV4(TNodeDataV4&&) noexcept = default;
TNodeDataV4& TNodeDataV4::operator=(TNodeDataV4&&) noexcept = default;
TNodeDataV4::~TNodeDataV4() = default;

AnsiString ScramblePassword(const AnsiString& Password, Word Key) { return ScrambleText(Password, Key, -1); }

namespace {

// The signature texts have 23 characters; their terminating zero is not in the file and is not
// compared.
constexpr std::size_t SignatureSize = 23;
// One length byte and room for 128 characters.
constexpr std::size_t PasswordFieldSize = 129;
constexpr std::size_t SettingsSize = 1056;
constexpr std::size_t TreeTextStyleSize = 148;
constexpr std::size_t BookmarkSize = 144;
constexpr std::size_t SmallRecordSize = 124;
constexpr std::size_t LargeRecordSize = 320;
// Items 2 to 11 of a version 4.0 note.
constexpr std::size_t Note40FieldsSize = 183;

// Version must not be 0, which ReadHeader takes to mean that no signature matched.
struct TSignature {
  const char* Text;
  Integer Version;
};
// Compared from the newest down.
constexpr TSignature Signatures[] = {
    {"Plix - Quillary v4.0 - ", PublicationVersion40}, {"Plix - Quillary v3.6 - ", PublicationVersion36},
    {"Plix - Quillary v3.0 - ", PublicationVersion30}, {"Plix - Quillary v2.5 - ", PublicationVersion25},
    {"Plix - Quillary v2.1 - ", PublicationVersion21}, {"Plix - Quillary v1.5 - ", PublicationVersion15},
    {"Plix - Quillary v1.0 - ", PublicationVersion10},
};

// The values of the noteboard's default card, which notes of the versions
// before 4.0 take for their card.
void SetDefaultCard(TNodeDataV4& Note) {
  Note.CardWidth = 100;
  Note.CardHeight = 75;
  Note.CardTitleColor = -256;
  Note.CardBodyColor = -1;
  // The constant is above the signed maximum, so it is written unsigned and the cast keeps its
  // bits, giving -16777216.
  Note.CardBorderColor = static_cast<Integer>(0xFF000000u);
  Note.CardBorderWidth = 2;
  Note.CardBorderVisible = 1;
  Note.CardShadowVisible = 0;
  Note.CardShadowColor = static_cast<Integer>(0xFF7F7F7Fu);
  Note.CardShadowOffsetX = 15;
  Note.CardShadowOffsetY = 15;
  Note.CardShadowBlur = 10;
  Note.CardShadowIntensity = 128;
  // The font colour and size last only for the 124-byte records; ReadRecord overwrites both from a
  // 320-byte one.
  Note.FontColor = static_cast<Integer>(0xFF000008u);  // the window text colour
  Note.FontSize = 8;
}

[[noreturn]] void RaiseReadError() { throw EReadError("Stream read error"); }

// Little-endian fields of a block read whole.
class TFields {
public:
  explicit TFields(TBytes Bytes) : FBytes(std::move(Bytes)) {}

  // Offsets are not checked here or in the other getters: the caller must keep them, plus the
  // width of the value, inside the block size it asked for.
  Byte U8(std::size_t At) const { return FBytes[At]; }
  Integer I32(std::size_t At) const {
    // Each byte is widened to unsigned before the shift, since a promoted int shifted by 24 could
    // reach the sign bit. The bytes 2C 01 00 00 give 300.
    return static_cast<Integer>(static_cast<std::uint32_t>(FBytes[At]) |
                                static_cast<std::uint32_t>(FBytes[At + 1]) << 8 |
                                static_cast<std::uint32_t>(FBytes[At + 2]) << 16 |
                                static_cast<std::uint32_t>(FBytes[At + 3]) << 24);
  }
  double F64(std::size_t At) const {
    std::uint64_t bits = 0;
    // Goes from the highest byte down, so that the byte at At ends up lowest whatever the byte
    // order of the machine.
    for (int i = 7; i >= 0; --i) bits = bits << 8 | FBytes[At + static_cast<std::size_t>(i)];
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  // A length byte and characters in a field of FieldSize bytes; a length
  // byte beyond the field is cut to the field.
  AnsiString Short(std::size_t At, std::size_t FieldSize) const {
    // FieldSize counts the length byte too: a field of 81 holds at most 80 characters, and a
    // length byte of 200 there gives 80.
    const std::size_t n = std::min<std::size_t>(FBytes[At], FieldSize - 1);
    return AnsiString(reinterpret_cast<const char*>(FBytes.data() + At + 1), n);
  }

private:
  TBytes FBytes;
};

class TPublicationLoader {
public:
  // The stream, publication, prompts and options are held by reference and must outlive the
  // loader.
  TPublicationLoader(TStream& Stream, TPublication& Publication, TPublicationPrompts& Prompts,
                     const TPublicationReadOptions& Options)
      : FStream(Stream), FPub(Publication), FPrompts(Prompts), FOptions(Options) {}

  // Meant for one call per loader, as the version and the depths are not reset.
  Boolean Load();

private:
  Int64 Remaining() { return FStream.Size() - FStream.Position(); }
  bool AtEnd() { return Remaining() <= 0; }

  TBytes ReadBytes(std::size_t Count) {
    if (static_cast<Int64>(Count) > Remaining()) RaiseReadError();
    TBytes bytes(Count);
    FStream.ReadBuffer(bytes.data(), static_cast<Int64>(Count));
    return bytes;
  }
  TFields ReadFields(std::size_t Count) { return TFields(ReadBytes(Count)); }
  Integer ReadInt32() { return ReadFields(4).I32(0); }
  // A length-prefixed block; a length of 0 or less is an empty block. A
  // length beyond the bytes left is refused before anything is allocated.
  TBytes ReadBlock() {
    const Integer length = ReadInt32();
    return length <= 0 ? TBytes() : ReadBytes(static_cast<std::size_t>(length));
  }
  // Rewinds the stream after writing, so that whoever reads it next starts at the first byte. An
  // empty block leaves an empty stream.
  void ReadBlockInto(TMemoryStream& Stream) {
    const TBytes bytes = ReadBlock();
    Stream.Clear();
    Stream.WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
    Stream.SetPosition(0);
  }
  // Consumes the whole block even when it is longer than Keep, so the next field is read from the
  // right place: of 70 bytes with a Keep of 64, the last 6 are dropped.
  AnsiString ReadAnsi(std::size_t Keep) {
    const TBytes bytes = ReadBlock();
    return AnsiString(reinterpret_cast<const char*>(bytes.data()), std::min(bytes.size(), Keep));
  }
  // UTF-16 by byte count; an odd count keeps its whole characters and the
  // stray byte is passed over.
  WideString ReadUTF16() {
    const TBytes bytes = ReadBlock();
    WideString text(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
      text[i] = static_cast<WideChar>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return text;
  }

  bool ReadHeader();
  void ReadSettings();
  void ReadBookmarksAndFlags();
  void ReadNotes();
  Integer Place(Integer Level);
  void ReadRecord(TNodeDataV4& Note, const TFields& Record, bool Large);
  // False when the body runs past the end (the note loop then stops).
  bool ReadNote40Rest(TNodeDataV4& Note);

  TStream& FStream;
  TPublication& FPub;
  TPublicationPrompts& FPrompts;
  const TPublicationReadOptions& FOptions;
  // 0 until ReadHeader recognises a signature.
  Integer FVersion = 0;
  // Runs parallel to FPub.Notes, so each push to one needs a push to the other. It holds the real
  // depth in the tree, which can be less than the stored level.
  std::vector<Integer> FDepth;  // of each note
  // Taken once per load, so all notes without a creation date get the same time.
  TDateTime FLoadTime = 0;
};

bool TPublicationLoader::ReadHeader() {
  // Measured before anything is read, so both length tests below count from the start of the
  // header.
  const Int64 available = FStream.Size() - FStream.Position();
  // The 4 extra bytes are the start note id that Load reads next, which makes 27 bytes the least
  // for any version.
  if (available < static_cast<Int64>(SignatureSize) + 4) return false;
  char signature[SignatureSize];
  FStream.ReadBuffer(signature, SignatureSize);
  for (const TSignature& s : Signatures)
    if (std::memcmp(signature, s.Text, SignatureSize) == 0) FVersion = s.Version;
  if (FVersion == 0) return false;
  // Versions before 2.5 have no password field; the start note id follows the signature directly.
  if (FVersion < PublicationVersion25) return true;

  // 23 + 129 + 4 = 156 bytes are needed from version 2.5 on.
  if (available < static_cast<Int64>(SignatureSize + PasswordFieldSize) + 4) return false;
  Byte field[PasswordFieldSize];
  FStream.ReadBuffer(field, PasswordFieldSize);
  const std::size_t length = std::min<std::size_t>(field[0], PasswordFieldSize - 1);
  // An empty password means an unprotected file, so no dialog appears. The full 129 bytes have
  // been consumed by now in either case.
  if (length == 0) return true;
  const AnsiString stored(reinterpret_cast<const char*>(field + 1), length);
  WideString typed;
  const WideString caption = FVersion == PublicationVersion25 ? u"Harlaxon Folioscope - Note Password"
                                                              : u"Harlaxon Folioscope - File Password";
  if (!FPrompts.InputPassword(typed, caption, u"Enter the password:", true, FVersion)) return false;
  // The comparison is made between scrambled forms, so the stored password is not turned back into
  // clear text here. The typed text is converted to the code page first because the scramble works
  // on bytes.
  if (ScramblePassword(WideToSystemAnsi(typed), GetScrambleSettings().FileKey) != stored) {
    FPrompts.ShowReaderMessage(rmkError, u"The password you entered was incorrect.");
    return false;
  }
  return true;
}

void TPublicationLoader::ReadSettings() {
  // A flag, not a length: any positive value announces the fixed 1056-byte block and the two
  // pictures after it.
  const Integer present = ReadInt32();
  if (present > 0) {
    const TFields s = ReadFields(SettingsSize);
    TPublicationSettings& settings = FPub.Settings;
    // The text fields adjoin: 12 + 81 = 93 and 93 + 81 = 174, so a changed field size would shift
    // its neighbours.
    settings.PublicationTitle = s.Short(12, 81);
    settings.InfoLine2 = s.Short(93, 81);
    settings.InfoLine3 = s.Short(174, 256);
    settings.LogoAction = s.I32(440);
    settings.WebAddress = s.Short(444, 256);
    settings.MailAddress = s.Short(700, 256);
    settings.ShowToolbar = s.I32(956);
    settings.ShowNavigator = s.I32(960);
    settings.AllowSelection = s.I32(964);
    settings.AllowPrinting = s.I32(968);
    settings.AllowNavigatorToggle = s.I32(972);
    settings.AllowSearch = s.I32(976);
    settings.AllowBookmarks = s.I32(980);
    settings.AllowFontSize = s.I32(984);
    settings.SplashFadeIn = s.I32(1024);
    FPub.SplashPicture = ReadBlock();
    FPub.LogoPicture = ReadBlock();
  }
  // The tree style and background follow whether or not the settings block was there, so they must
  // be read outside the condition.
  const TFields t = ReadFields(TreeTextStyleSize);
  // Positional initialisation: the values have to stay in the order in which TTreeTextStyle
  // declares its members.
  FPub.TreeTextStyle = {t.Short(0, 132), t.I32(132), t.I32(136), t.I32(140), t.U8(144), t.U8(145), t.U8(146),
                        t.U8(147)};
  FPub.TreeBackground = ReadBlock();
  FPub.SetsTreeBackground = true;
}

void TPublicationLoader::ReadBookmarksAndFlags() {
  // A list that ends exactly between two records stops quietly, while one that ends inside a
  // record raises the read error from ReadFields. A negative count reads nothing.
  for (Integer count = ReadInt32(); count > 0 && !AtEnd(); --count) {
    const TFields b = ReadFields(BookmarkSize);
    TPublicationBookmark bookmark;
    bookmark.Flag = b.U8(0);
    bookmark.IsCustom = b.I32(4);
    bookmark.NoteId = b.I32(8);
    bookmark.Name = b.Short(12, 81);
    // The twelfth value is at 96 + 4 * 11 = 140 and ends with the record at 144.
    for (std::size_t i = 0; i < bookmark.Values.size(); ++i) bookmark.Values[i] = b.I32(96 + 4 * i);
    FPub.Bookmarks.push_back(std::move(bookmark));
  }
  // A bookmark list that the end of the file cut short leaves nothing more
  // to read: no flags, no notes.
  if (AtEnd()) return;
  // Unlike the bookmark loop, this one has no end test, so a flag list cut short raises a read
  // error.
  for (Integer count = ReadInt32(); count > 0; --count) {
    TvFlags flag;
    // The file has both numbers before the text, whereas TvFlags declares the text between them;
    // separate statements keep the reads in file order.
    flag.Value1 = ReadInt32();
    flag.Value2 = ReadInt32();
    flag.Text = ReadUTF16();
    FPub.Flags.push_back(std::move(flag));
  }
}

// Where a note of this level goes after the last one: a sibling at the same
// depth, a child when deeper (also more than one level deeper), or a sibling
// of the ancestor at its depth when shallower. Answers the parent's index.
Integer TPublicationLoader::Place(Integer Level) {
  // Must run before the new note is pushed, because the last element is taken as its predecessor.
  // Levels 0, 2, 1, 0 give the parents -1, 0, 0, -1: the second note gets depth 1 despite its
  // level 2, so the third becomes its sibling.
  const auto& notes = FPub.Notes;
  if (notes.empty()) return -1;
  const Integer last = static_cast<Integer>(notes.size()) - 1;
  const Integer depth = FDepth[static_cast<std::size_t>(last)];
  if (Level > depth) return last;
  Integer node = last;
  // Climbs by real depth, not by stored level; negative levels count as 0.
  while (node != -1 && FDepth[static_cast<std::size_t>(node)] > std::max(Level, 0))
    node = notes[static_cast<std::size_t>(node)].Parent;
  return node == -1 ? -1 : notes[static_cast<std::size_t>(node)].Parent;
}

void TPublicationLoader::ReadRecord(TNodeDataV4& Note, const TFields& Record, bool Large) {
  // The defaults go in first, so that font values from the record can replace them.
  SetDefaultCard(Note);
  Note.Expanded = Record.U8(0);
  Note.NoteId = Record.I32(4);
  Note.Title = SystemAnsiToWide(Record.Short(8, 84));
  Note.Level = Record.I32(92);
  Note.Kind = Record.I32(104);
  Note.ImageIndex = Record.I32(108);
  // A small record ends here. Its Created stays 0, which ReadNotes then replaces with the load
  // time.
  if (!Large) return;
  Note.Value196 = FVersion <= PublicationVersion30 ? -1 : Record.I32(112);
  Note.Value204 = Record.I32(116);
  Note.BackgroundMode = Record.I32(120);
  Note.FontName = Record.Short(140, 65);
  Note.FontColor = Record.I32(208);
  Note.FontSize = Record.I32(212);
  Note.FontBold = Record.U8(216);
  Note.FontItalic = Record.U8(217);
  Note.FontUnderline = Record.U8(218);
  Note.NotePassword = Record.Short(219, 65);
  Note.Created = Record.F64(288);
  Note.DateTime2 = Record.F64(296);
  Note.LastViewed = Record.F64(304);
  Note.BodyFormat = Record.I32(312);
  Note.FontStrikeOut = Record.U8(316);
}

bool TPublicationLoader::ReadNote40Rest(TNodeDataV4& Note) {
  // The level has already been read by ReadNotes, so offset 0 is the byte after it. The fields are
  // packed without alignment, as the int32 at offset 1 shows, and some ranges, such as 17 to 32,
  // are passed over.
  const TFields f = ReadFields(Note40FieldsSize);
  Note.Expanded = f.U8(0);
  Note.NoteId = f.I32(1);
  Note.Reserved24 = f.I32(5);
  Note.Kind = f.I32(9);
  Note.ImageIndex = f.I32(13);
  Note.PageColor = f.I32(33);
  Note.ArrangeCards = f.I32(37);
  Note.CardWidth = f.I32(41);
  Note.CardHeight = f.I32(45);
  Note.CardTitleColor = f.I32(49);
  Note.CardBodyColor = f.I32(53);
  Note.CardBorderColor = f.I32(57);
  Note.CardBorderWidth = f.I32(61);
  Note.CardBorderVisible = f.U8(65);
  Note.CardShadowVisible = f.U8(66);
  Note.CardShadowColor = f.I32(67);
  Note.CardShadowOffsetX = f.I32(71);
  Note.CardShadowOffsetY = f.I32(75);
  Note.CardShadowBlur = f.I32(79);
  Note.CardShadowIntensity = f.I32(83);
  Note.RowColor = f.I32(87);
  Note.Value196 = f.I32(103);
  Note.BackgroundMode = f.I32(115);
  Note.CardLeft = f.I32(119);
  Note.CardTop = f.I32(123);
  Note.FontColor = f.I32(139);
  Note.FontSize = f.I32(143);
  Note.FontBold = f.U8(147);
  Note.FontItalic = f.U8(148);
  Note.FontUnderline = f.U8(149);
  Note.FontStrikeOut = f.U8(150);
  Note.Created = f.F64(151);
  Note.DateTime2 = f.F64(159);
  Note.LastViewed = f.F64(167);
  Note.BodyFormat = f.I32(175);
  Note.ImageFormat = f.I32(179);

  // From here on each field is a length-prefixed block, and the order of these calls is the order
  // in the file.
  Note.Text116 = ReadAnsi(64);
  Note.FontName = ReadAnsi(64);
  Note.NotePassword = ReadAnsi(64);
  Note.Title = ReadUTF16();
  Note.Text2 = ReadUTF16();
  Note.Text3 = ReadUTF16();
  Note.CardText = ReadUTF16();
  ReadBlockInto(*Note.IconData);
  ReadBlockInto(*Note.CardImage);
  if (FOptions.BodyEndTest) {
    if (Remaining() < 4) return false;
    // Looks ahead at the body's length and then goes back, because ReadBlockInto reads that length
    // itself. With a length of 500 and 200 bytes left, the note is given up without its body. A
    // negative length passes and gives an empty body.
    const Int64 start = FStream.Position();
    const Integer length = ReadInt32();
    if (length > Remaining()) return false;
    FStream.SetPosition(start);
  }
  ReadBlockInto(*Note.Body);
  return true;
}

void TPublicationLoader::ReadNotes() {
  const Int64 allowance = FOptions.TrailerAllowance ? 8 : 0;
  Integer counter = 0;  // the identifiers of version 1.0
  // With an allowance of 8, exactly 8 bytes left end the loop and 9 start another note.
  while (Remaining() > allowance) {
    TNodeDataV4 note;
    Integer level = 0;
    const bool v40 = FVersion == PublicationVersion40;
    if (v40) {
      // For 4.0 the level stays in this local and is not copied into the note.
      level = ReadInt32();
    } else {
      const bool large = FVersion >= PublicationVersion21;
      const TFields record = ReadFields(large ? LargeRecordSize : SmallRecordSize);
      ReadRecord(note, record, large);
      ReadBlockInto(*note.Body);
      level = note.Level;
      if (FVersion == PublicationVersion10) {
        // Identifiers stored in version 1.0 records are replaced by 0, 1, 2 and so on in file
        // order.
        note.NoteId = counter++;
        // Version 1.0 folder pages and rich-text notes get fixed icons; the other kinds keep the
        // stored index.
        if (note.Kind == nkFolderPage) note.ImageIndex = 0;
        if (note.Kind == nkRichText) note.ImageIndex = 16;
      }
    }
    note.Parent = Place(level);
    // Always one below the parent, so depths have no gaps even where the stored levels jump.
    const Integer depth = note.Parent == -1 ? 0 : FDepth[static_cast<std::size_t>(note.Parent)] + 1;
    const bool complete = !v40 || ReadNote40Rest(note);
    FPub.Notes.push_back(std::move(note));
    FDepth.push_back(depth);
    // A 4.0 body beyond the end: the note stays as read so far, uncounted.
    if (!complete) break;

    // The reference holds only until the next push, which may move the vector's storage.
    TNodeDataV4& added = FPub.Notes.back();
    // Day 1 or earlier counts as no creation date.
    if (added.Created <= 1.0) added.Created = FLoadTime;
    if (added.Kind == nkRichText)
      ++FPub.RichTextPageCount;
    else
      ++FPub.OtherNoteCount;
    // Starts from 0, so negative identifiers do not lower it.
    FPub.HighestNoteId = std::max(FPub.HighestNoteId, added.NoteId);
    // Set after the counting above: rich text, folder, rich text get the numbers 1, 1, 2.
    added.PageNumber = FPub.RichTextPageCount;
  }
}

Boolean TPublicationLoader::Load() {
  // Only the header is guarded. An exception from it becomes a plain false, while later read
  // errors go on to the caller.
  try {
    if (!ReadHeader()) return false;
  } catch (const std::exception&) {
    return false;
  }
  FPub.Version = FVersion;
  FLoadTime = Now();
  // Read for version 1.0 as well, though its value is then ignored, because the four bytes must be
  // consumed before the first note.
  const Integer startNoteId = ReadInt32();
  FPub.StartNoteId = FVersion == PublicationVersion10 ? -1 : startNoteId;
  if (FVersion >= PublicationVersion30) {
    ReadSettings();
    ReadBookmarksAndFlags();
  }
  ReadNotes();
  if (FPub.StartNoteId != -1) {
    // There is no early exit, so among notes with the same identifier the later one replaces both
    // results.
    for (std::size_t i = 0; i < FPub.Notes.size(); ++i) {
      if (FPub.Notes[i].NoteId != FPub.StartNoteId) continue;
      FPub.StartNote = static_cast<Integer>(i);
      FPub.StartNoteHasPassword = !FPub.Notes[i].NotePassword.empty();
    }
  }
  return true;
}

}  // namespace

Boolean ReadPublication(TStream* Stream, Integer, TPublication& Publication, TPublicationPrompts& Prompts,
                        const TPublicationReadOptions& Options) {
  // Cleared before the null test, so that no path leaves data from an earlier load behind.
  Publication = TPublication();
  if (!Stream) return false;
  // Loading into a local keeps a half-read publication from the caller when Load returns false or
  // throws.
  TPublication read;
  if (!TPublicationLoader(*Stream, read, Prompts, Options).Load()) return false;
  Publication = std::move(read);
  return true;
}
