/*
 * Checks the publication reader by building files in memory with the fixture writer, reading them
 * back through ReadPublication and comparing the filled TPublication with what was written. Most
 * tests follow one path: a TFile gets its notes and settings, Bytes() turns it into a string, and
 * a Read helper puts that string into a memory stream and calls the loader with scripted password
 * answers. Other tests patch or cut the bytes first, to pin down which damage gives false, which
 * ends the notes early and which raises EReadError. The scramble settings are state shared by the
 * whole process, so the password tests put the defaults back after each test. The last test
 * compares random files with its own model of the tree and then feeds the loader damaged copies.
 */
#include "tools/shared/Publication.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "PublicationWriter.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"
#include "tools/shared/Scramble.h"

namespace {

using fixture::I32;
using fixture::TFile;
using fixture::TNote;

// Answers the password dialog from a list (no answer left: cancel) and keeps
// what was asked and shown.
class TFakePrompts : public TPublicationPrompts {
public:
  struct TAsked {
    WideString Caption, Prompt;
    Boolean Masked;
    Integer Version;
  };
  // Used from the front, one per dialog, and erased as it is used, so a second question needs a
  // second entry.
  std::vector<WideString> Answers;
  std::vector<TAsked> Asked;
  std::vector<std::pair<TReaderMessageKind, WideString>> Messages;

  Boolean InputPassword(WideString& Value, const WideString& Caption, const WideString& Prompt, Boolean Masked,
                        Integer Version) override {
    // The question is recorded before the answers are looked at, so a cancelled dialog still
    // counts in Asked. The cancel case relies on this when it expects one entry.
    Asked.push_back({Caption, Prompt, Masked, Version});
    // A cancel leaves Value as the caller passed it. An empty string in Answers is something else:
    // it returns true with an empty password.
    if (Answers.empty()) return false;
    Value = Answers.front();
    Answers.erase(Answers.begin());
    return true;
  }
  void ShowReaderMessage(TReaderMessageKind Kind, const WideString& Text) override {
    Messages.emplace_back(Kind, Text);
  }
};

// Takes the length from the stream and not from a terminator, so bodies with zero bytes compare in
// full. The const_cast is there because Size() cannot be called on a const stream, and the read
// position is not moved.
std::string StreamText(const TMemoryStream& Stream) {
  return std::string(static_cast<const char*>(Stream.Memory()),
                     static_cast<std::size_t>(const_cast<TMemoryStream&>(Stream).Size()));
}

// Reads the bytes as a publication that begins at Offset of the stream.
Boolean Read(const std::string& File, TPublication& Pub, TFakePrompts& Prompts,
             const TPublicationReadOptions& Options = {}, std::size_t Offset = 0) {
  TMemoryStream stream;
  stream.WriteBuffer(File.data(), static_cast<Int64>(File.size()));
  // Writing leaves the position at the end, so it has to be set back before the loader runs, also
  // when Offset is 0.
  stream.SetPosition(static_cast<Int64>(Offset));
  // The size passed is what lies between Offset and the end, not the size of the whole stream.
  // With 5000 bytes in front of a 300-byte publication the loader is told 300.
  return ReadPublication(&stream, static_cast<Integer>(File.size() - Offset), Pub, Prompts, Options);
}

// Has no answers to give, so a file with a password would be cancelled and return false.
Boolean Read(const std::string& File, TPublication& Pub) {
  TFakePrompts prompts;
  return Read(File, Pub, prompts);
}

// Kind defaults to 2, the kind the loader counts as a rich text page, so notes made without a kind
// raise RichTextPageCount and the page numbers.
TNote Note(std::int32_t Level, std::int32_t Id, const WideString& Title, std::int32_t Kind = 2,
           const std::string& Body = "") {
  TNote n;
  n.Level = Level;
  n.NoteId = Id;
  n.Title = Title;
  n.Kind = Kind;
  n.Body = Body;
  return n;
}

// A publication that the loader refused or failed on is left empty.
void ExpectEmpty(const TPublication& Pub) {
  // An empty publication has version 0 but start note id -1, because 0 is an id a note can really
  // have.
  EXPECT_EQ(Pub.Version, 0);
  EXPECT_TRUE(Pub.Notes.empty());
  EXPECT_TRUE(Pub.Bookmarks.empty());
  EXPECT_EQ(Pub.StartNoteId, -1);
  EXPECT_EQ(Pub.RichTextPageCount, 0);
}

// A stream that claims more bytes than it can give.
class TShortStream : public TStream {
public:
  // ClaimedSize is what GetSize and seeks from the end go by, while Read stops at the end of
  // Content. A size check therefore passes and the failure shows up in the read itself.
  TShortStream(const std::string& Content, Int64 ClaimedSize) : FContent(Content), FClaimed(ClaimedSize) {}
  Integer Read(void* Buffer, Integer Count) override {
    // Gives what is left, and never a negative count. With 100 bytes of content at position 90, a
    // request for 27 returns 10; at position 4000 the difference is negative and the result is 0.
    const Int64 n = std::max<Int64>(0, std::min<Int64>(Count, static_cast<Int64>(FContent.size()) - FPosition));
    if (n > 0) std::memcpy(Buffer, FContent.data() + FPosition, static_cast<std::size_t>(n));
    FPosition += n;
    return static_cast<Integer>(n);
  }
  Integer Write(const void*, Integer) override { return 0; }
  Int64 Seek(Int64 Offset, Word Origin) override {
    // The position is not limited to the content, so a seek may land between the real and the
    // claimed end. Read then returns 0 from there.
    FPosition = Origin == soFromBeginning ? Offset : Origin == soFromCurrent ? FPosition + Offset : FClaimed + Offset;
    return FPosition;
  }
  void SetSize(Int64) override {}
  Int64 GetSize() override { return FClaimed; }

private:
  std::string FContent;
  Int64 FClaimed;
  Int64 FPosition = 0;
};

// The values of the noteboard's default card, which notes before 4.0 take.
void ExpectDefaultCard(const TNodeDataV4& r) {
  EXPECT_EQ(r.CardWidth, 100);
  EXPECT_EQ(r.CardHeight, 75);
  EXPECT_EQ(r.CardTitleColor, -256);
  EXPECT_EQ(r.CardBodyColor, -1);
  // Colours with the top byte set are negative in the signed field. The cast lets them be compared
  // with the hexadecimal value without a signed-unsigned mismatch; -256 and -1 above are
  // 0xFFFFFF00 and 0xFFFFFFFF in the same notation.
  EXPECT_EQ(static_cast<std::uint32_t>(r.CardBorderColor), 0xFF000000u);
  EXPECT_EQ(r.CardBorderWidth, 2);
  EXPECT_EQ(r.CardBorderVisible, 1);
  EXPECT_EQ(r.CardShadowVisible, 0);
  EXPECT_EQ(static_cast<std::uint32_t>(r.CardShadowColor), 0xFF7F7F7Fu);
  EXPECT_EQ(r.CardShadowOffsetX, 15);
  EXPECT_EQ(r.CardShadowOffsetY, 15);
  EXPECT_EQ(r.CardShadowBlur, 10);
  EXPECT_EQ(r.CardShadowIntensity, 128);
}

// Reads a file of one note; null (and a failure) when it does not hold one.
const TNodeDataV4* ReadSingleNote(const TFile& File, TPublication& Pub) {
  // EXPECT is used because the ASSERT macros can only return from a void function. A failure
  // therefore comes back as null, and callers stop on it with ASSERT_NE. The pointer leads into
  // Pub.Notes and holds only until Pub is read into again or goes away.
  EXPECT_TRUE(Read(File.Bytes(), Pub));
  EXPECT_EQ(Pub.Notes.size(), 1u);
  return Pub.Notes.size() == 1 ? &Pub.Notes[0] : nullptr;
}

// ---------------------------------------------------------------- header

TEST(PublicationHeaderTest, FilesThatAreNoPublicationsGiveFalseSilently) {
  TFile v10 = fixture::File(10);
  TFile v25 = fixture::File(25);
  TFile v30 = fixture::File(30);
  // With a password stored, the short 3.0 file also shows that the size is checked before the
  // dialog: Asked has to stay empty.
  v30.StoredPassword = "abc";
  std::string unknown = v10.Bytes();
  // The version digits begin at offset 17 of the 23-byte signature. The 200 zero bytes added below
  // keep the file long enough, so it is the signature that gets it refused and not its size.
  unknown.replace(17, 3, "2.0");
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"an empty file", ""},
      {"26 bytes", v10.Bytes().substr(0, 26)},
      {"an unknown signature", unknown + std::string(200, '\0')},
      {"a signature in other letter case", "plix - quillary v1.0 - " + I32(-1)},
      {"a 2.5 file of 155 bytes", v25.Bytes().substr(0, 155)},
      {"a 3.0 file of 155 bytes with a password", v30.Bytes().substr(0, 155)},
  };
  // The sizes sit just below the limits. A 1.0 header is 23 + 4 = 27 bytes, so 26 is one too few;
  // 155 is one less than 23 + 129 + 4 = 156, the sum the cut cases of PublicationEndTest also
  // begin with.
  for (const auto& [name, file] : cases) {
    SCOPED_TRACE(name);
    TPublication pub;
    // A value no file has, so that ExpectEmpty proves the loader resets the publication even when
    // it refuses the file at once.
    pub.Version = 99;
    TFakePrompts prompts;
    EXPECT_FALSE(Read(file, pub, prompts));
    EXPECT_TRUE(prompts.Asked.empty());
    EXPECT_TRUE(prompts.Messages.empty());
    ExpectEmpty(pub);
  }
  TFakePrompts prompts;
  TPublication pub;
  // No stream together with size 0 is a plain refusal too, not an exception.
  EXPECT_FALSE(ReadPublication(nullptr, 0, pub, prompts));
}

TEST(PublicationHeaderTest, AReadErrorInTheSignatureOrPasswordFieldGivesFalse) {
  TFile v36 = fixture::File(36);
  // 10 ends inside the signature, 23 directly after it and 100 inside the password field. A read
  // that fails this early gives false, whereas one that fails after the header raises EReadError,
  // as ACutRecordOrBlockAfterTheHeaderRaisesTheReadError shows.
  for (std::size_t cut : {std::size_t{10}, std::size_t{23}, std::size_t{100}}) {
    SCOPED_TRACE(cut);
    // Claims 4000 bytes so that the size checks pass and the missing bytes are first noticed while
    // reading.
    TShortStream stream(v36.Bytes().substr(0, cut), 4000);
    TPublication pub;
    TFakePrompts prompts;
    EXPECT_FALSE(ReadPublication(&stream, 4000, pub, prompts));
    EXPECT_TRUE(prompts.Asked.empty());
  }
}

TEST(PublicationHeaderTest, AOneDotZeroFileOfSignatureAndStartNoteLoadsEmpty) {
  // The file stores start note 4, yet -1 is expected below: a 1.0 file's start note is not taken
  // over.
  TFile v10 = fixture::File(10, 4);
  const std::string file = v10.Bytes();
  // 23 bytes of signature and 4 of start note. This is the smallest file that loads, one byte
  // longer than the one refused above.
  ASSERT_EQ(file.size(), 27u);
  TPublication pub;
  ASSERT_TRUE(Read(file, pub));
  EXPECT_EQ(pub.Version, 10);
  EXPECT_TRUE(pub.Notes.empty());
  EXPECT_EQ(pub.StartNoteId, -1);
  EXPECT_EQ(pub.StartNote, -1);
}

class PublicationPasswordTest : public testing::Test {
protected:
  // The settings outlive a test, so a changed key would make later password tests fail. TearDown
  // also runs when an ASSERT has left the test early.
  void TearDown() override { SetScrambleSettings(DefaultScrambleSettings()); }

  // Scrambles with the key in force at the moment of the call. A test that changes the settings
  // has to do so before it builds its file.
  static std::string Stored(const std::string& Password) {
    return ScrambleText(Password, GetScrambleSettings().FileKey, -1);
  }
  static TFile Protected(int Version, const std::string& Password) {
    TFile file = fixture::File(Version);
    file.StoredPassword = Stored(Password);
    file.Notes = {Note(0, 1, u"Inside")};
    return file;
  }
};

TEST_F(PublicationPasswordTest, AFileWithoutPasswordOpensWithoutPrompt) {
  for (int version : fixture::AllVersions) {
    SCOPED_TRACE(version);
    TFile file = fixture::File(version);
    file.Notes = {Note(0, 1, u"Open")};
    TPublication pub;
    TFakePrompts prompts;
    ASSERT_TRUE(Read(file.Bytes(), pub, prompts));
    EXPECT_TRUE(prompts.Asked.empty());
    ASSERT_EQ(pub.Notes.size(), 1u);
    EXPECT_EQ(pub.Notes[0].Title, u"Open");
  }
}

TEST_F(PublicationPasswordTest, TheDialogAsksByVersionAndTheScrambledTextMustMatchExactly) {
  // The caption depends on the version: 2.5 asks for a note password, 3.0 and later for a file
  // password. The version is also handed to the dialog.
  for (int version : {25, 30, 36, 40}) {
    SCOPED_TRACE(version);
    const std::string file = Protected(version, "Secret").Bytes();
    const WideString caption =
        version == 25 ? u"Harlaxon Folioscope - Note Password" : u"Harlaxon Folioscope - File Password";

    TPublication pub;
    TFakePrompts right;
    right.Answers = {u"Secret"};
    ASSERT_TRUE(Read(file, pub, right));
    ASSERT_EQ(right.Asked.size(), 1u);
    EXPECT_EQ(right.Asked[0].Caption, caption);
    EXPECT_EQ(right.Asked[0].Prompt, u"Enter the password:");
    EXPECT_TRUE(right.Asked[0].Masked);
    EXPECT_EQ(right.Asked[0].Version, version);
    EXPECT_TRUE(right.Messages.empty());
    EXPECT_EQ(pub.Notes.size(), 1u);

    TFakePrompts cancel;
    // Reads into the publication that the correct password has just filled, so the ExpectEmpty
    // below shows that a cancel clears old content. A cancel shows no message, unlike a wrong
    // password.
    EXPECT_FALSE(Read(file, pub, cancel));
    EXPECT_EQ(cancel.Asked.size(), 1u);
    EXPECT_TRUE(cancel.Messages.empty());
    ExpectEmpty(pub);

    // One differs only in letter case, one lacks the last letter and one is empty. The empty one
    // was confirmed in the dialog, so it counts as a wrong password and gets the message.
    for (const WideString& wrong : {WideString(u"secret"), WideString(u"Secre"), WideString(u"")}) {
      TFakePrompts prompts;
      prompts.Answers = {wrong};
      EXPECT_FALSE(Read(file, pub, prompts));
      ASSERT_EQ(prompts.Messages.size(), 1u);
      EXPECT_EQ(prompts.Messages[0].first, rmkError);
      EXPECT_EQ(prompts.Messages[0].second, u"The password you entered was incorrect.");
      ExpectEmpty(pub);
    }
  }
}

TEST_F(PublicationPasswordTest, TypedPasswordsAreScrambledAsWindows1252) {
  // "Clé€" in the code page the files were written under.
  const std::string file = Protected(40, "Cl\xE9\x80").Bytes();
  TPublication pub;
  TFakePrompts prompts;
  // U+00E9 becomes E9 and U+20AC becomes 80 in Windows-1252. The euro sign is what tells this code
  // page from Latin-1, where it has no byte at all.
  prompts.Answers = {u"Cl\u00E9\u20AC"};
  EXPECT_TRUE(Read(file, pub, prompts));
  EXPECT_TRUE(prompts.Messages.empty());
}

TEST_F(PublicationPasswordTest, TheFileKeyAndConstantsComeFromTheSettings) {
  // Must differ from the defaults, or the first read below would already succeed.
  const TScrambleSettings original{0x1357, 0x2468, 0x0BCD};
  SetScrambleSettings(original);
  const std::string file = Protected(30, "pw").Bytes();
  // The file was scrambled under the other settings. With the defaults back, the correct password
  // scrambles to a different text and is turned down with one message.
  SetScrambleSettings(DefaultScrambleSettings());
  TPublication pub;
  TFakePrompts before;
  before.Answers = {u"pw"};
  EXPECT_FALSE(Read(file, pub, before));
  EXPECT_EQ(before.Messages.size(), 1u);

  // The same bytes and the same password now match, so nothing but the settings decided the first
  // result.
  SetScrambleSettings(original);
  TFakePrompts after;
  after.Answers = {u"pw"};
  EXPECT_TRUE(Read(file, pub, after));
}

// ---------------------------------------------------------------- records

TEST(PublicationRecordTest, SmallRecordsTakeTheDefaultCardAndKeepTheirBody) {
  TFile file = fixture::File(20, 8);
  // The title has a character from the upper half of Windows-1252, the euro sign, which comes back
  // as the same Unicode text.
  TNote n = Note(0, 8, u"Caf\u00E9 \u20AC", 3, "-8 body");
  n.ImageIndex = 5;
  n.Expanded = 1;
  // Set to a value unlike the FontColor expected below, which shows that the font colour of a
  // small record is a default and not this field.
  n.Colour100 = 0x123456;
  file.Notes = {n};
  TPublication pub;
  const TNodeDataV4* note = ReadSingleNote(file, pub);
  ASSERT_NE(note, nullptr);
  const TNodeDataV4& r = *note;
  EXPECT_EQ(r.Expanded, 1);
  EXPECT_EQ(r.NoteId, 8);
  EXPECT_EQ(r.Title, u"Caf\u00E9 \u20AC");
  EXPECT_EQ(r.Kind, 3);
  EXPECT_EQ(r.ImageIndex, 5);
  EXPECT_EQ(StreamText(*r.Body), "-8 body");
  // The loader hands the body over rewound, so whoever uses it can read from the start without
  // seeking.
  EXPECT_EQ(r.Body->Position(), 0);
  EXPECT_EQ(r.BodyFormat, 0);
  EXPECT_EQ(r.Value196, 0);
  EXPECT_EQ(r.FontName, "");
  ExpectDefaultCard(r);
  EXPECT_EQ(static_cast<std::uint32_t>(r.FontColor), 0xFF000008u);
  EXPECT_EQ(r.FontSize, 8);
  EXPECT_EQ(pub.StartNoteId, 8);
  // Index and id are separate: the note with id 8 is the first in the list, so StartNote is 0.
  EXPECT_EQ(pub.StartNote, 0);
}

TEST(PublicationRecordTest, VersionOneNumbersItsNotesAndSetsTheirIcons) {
  TFile file = fixture::File(10, 1);
  // The stored ids 50, 50, 1 and 9 are replaced by the positions 0 to 3, which also makes the two
  // 50s distinct.
  file.Notes = {Note(0, 50, u"a", 0), Note(0, 50, u"b", 2), Note(0, 1, u"c", 3), Note(1, 9, u"d", 2)};
  file.Notes[0].ImageIndex = 7;
  file.Notes[1].ImageIndex = 7;
  file.Notes[2].ImageIndex = 7;
  TPublication pub;
  ASSERT_TRUE(Read(file.Bytes(), pub));
  ASSERT_EQ(pub.Notes.size(), 4u);
  const std::vector<Integer> ids = {pub.Notes[0].NoteId, pub.Notes[1].NoteId, pub.Notes[2].NoteId,
                                    pub.Notes[3].NoteId};
  EXPECT_EQ(ids, (std::vector<Integer>{0, 1, 2, 3}));
  // All three notes stored icon 7. Kind 0 gets icon 0, kind 2 gets icon 16, and kind 3 keeps its
  // 7.
  EXPECT_EQ(pub.Notes[0].ImageIndex, 0);
  EXPECT_EQ(pub.Notes[1].ImageIndex, 16);
  EXPECT_EQ(pub.Notes[2].ImageIndex, 7);
  // The file names start note 1 and a note does end up with id 1, but 1.0 files still have no
  // start note.
  EXPECT_EQ(pub.StartNoteId, -1);
  EXPECT_EQ(pub.StartNote, -1);
  EXPECT_EQ(pub.HighestNoteId, 3);
}

TEST(PublicationRecordTest, LargeRecordsCopyTheirFields) {
  for (int version : {21, 25, 30, 36}) {
    SCOPED_TRACE(version);
    TFile file = fixture::File(version);
    TNote n = Note(0, 77, u"Large", 0, "{\\rtf1 x}");
    n.Expanded = 1;
    n.ImageIndex = 12;
    n.Value196 = 196;
    n.Value116 = 116;
    n.BackgroundMode = 3;
    n.FontName = "Verdana";
    n.FontColor = 0x0000FF;
    n.FontSize = 14;
    // The four style values differ so that two swapped fields are noticed, and so that a value
    // above 1 is seen to be copied and not reduced to 0 or 1.
    n.FontBold = 1;
    n.FontItalic = 2;
    n.FontUnderline = 3;
    n.FontStrikeOut = 4;
    // Raw bytes, compared unchanged below: the loader copies a note's password without
    // unscrambling it.
    n.NotePassword = "\x91\x02z";
    // Quarters and halves have an exact binary form, so the times can be compared with EXPECT_EQ
    // without a tolerance.
    n.Created = 41000.25;
    n.DateTime2 = 41001.5;
    n.LastViewed = 41002.75;
    n.BodyFormat = 35;
    file.Notes = {n};
    TPublication pub;
    const TNodeDataV4* note = ReadSingleNote(file, pub);
    ASSERT_NE(note, nullptr);
    const TNodeDataV4& r = *note;
    EXPECT_EQ(r.Expanded, 1);
    EXPECT_EQ(r.NoteId, 77);
    EXPECT_EQ(r.Title, u"Large");
    EXPECT_EQ(r.Kind, 0);
    EXPECT_EQ(r.ImageIndex, 12);
    // Of these versions only 3.6 takes this value from the file; the older ones get -1.
    EXPECT_EQ(r.Value196, version == 36 ? 196 : -1);
    // Value116 of the written note arrives in Value204 of the loaded one.
    EXPECT_EQ(r.Value204, 116);
    EXPECT_EQ(r.BackgroundMode, 3);
    EXPECT_EQ(r.FontName, "Verdana");
    EXPECT_EQ(r.FontColor, 0x0000FF);
    EXPECT_EQ(r.FontSize, 14);
    EXPECT_EQ(r.FontBold, 1);
    EXPECT_EQ(r.FontItalic, 2);
    EXPECT_EQ(r.FontUnderline, 3);
    EXPECT_EQ(r.FontStrikeOut, 4);
    EXPECT_EQ(r.NotePassword, "\x91\x02z");
    EXPECT_EQ(r.Created, 41000.25);
    EXPECT_EQ(r.DateTime2, 41001.5);
    EXPECT_EQ(r.LastViewed, 41002.75);
    EXPECT_EQ(r.BodyFormat, 35);
    EXPECT_EQ(StreamText(*r.Body), "{\\rtf1 x}");
    // The card fields appear with version 4.0, so large records get the same default card as small
    // ones.
    ExpectDefaultCard(r);
    EXPECT_EQ(r.Level, 0);
  }
}

TEST(PublicationRecordTest, ShortStringsStopAtTheirFields) {
  TFile file = fixture::File(36);
  file.Notes = {Note(0, 1, u"")};
  std::string bytes = file.Bytes();
  // The first note begins right after the header, so the offsets 8, 140 and 219 used below are
  // counted from here.
  const std::size_t record = file.Header().size();
  // Length bytes of 255 in the title (84 bytes), font name and password (65).
  bytes.replace(record + 8, 84, fixture::ShortOverlong(std::string(90, 'T'), 84));
  bytes.replace(record + 140, 65, fixture::ShortOverlong(std::string(70, 'F'), 65));
  bytes.replace(record + 219, 65, fixture::ShortOverlong(std::string(70, 'P'), 65));
  TPublication pub;
  ASSERT_TRUE(Read(bytes, pub));
  // The length byte takes one byte of the field, which leaves 84 - 1 = 83 characters for the title
  // and 65 - 1 = 64 for the others. The claimed 255 is cut to that, so the text does not run on
  // into the next field.
  EXPECT_EQ(pub.Notes[0].Title, WideString(83, u'T'));
  EXPECT_EQ(pub.Notes[0].FontName, std::string(64, 'F'));
  EXPECT_EQ(pub.Notes[0].NotePassword, std::string(64, 'P'));
}

TEST(PublicationRecordTest, VersionFourReadsEveryItemOfItsNotes) {
  TFile file = fixture::File(40, 300);
  // U+0416 is Cyrillic and not in Windows-1252, so the title survives only if 4.0 text is read as
  // UTF-16.
  TNote n = Note(0, 300, u"\u0416\u00E9 title", 5, "block document");
  n.Expanded = 1;
  n.Reserved24 = 24;
  n.ImageIndex = 4;
  n.PageColor = 0x10203;
  n.ArrangeCards = 1;
  n.CardWidth = 120;
  n.CardHeight = 90;
  n.CardTitleColor = 0xAA;
  n.CardBodyColor = 0xBB;
  n.CardBorderColor = 0xCC;
  n.CardBorderWidth = 3;
  n.CardBorderVisible = 1;
  n.CardShadowVisible = 1;
  n.CardShadowColor = 0xDD;
  n.CardShadowOffsetX = 4;
  n.CardShadowOffsetY = 5;
  n.CardShadowBlur = 6;
  n.CardShadowIntensity = 77;
  n.RowColor = 250;
  n.Value196 = 196;
  n.BackgroundMode = 2;
  n.CardLeft = 40;
  n.CardTop = 60;
  n.StoredPageNumber = 99;
  n.FontColor = 0xEE;
  n.FontSize = 11;
  n.FontBold = 1;
  n.FontItalic = 1;
  n.FontUnderline = 1;
  n.FontStrikeOut = 1;
  n.Created = 42000.5;
  n.DateTime2 = 42001.5;
  n.LastViewed = 42002.5;
  n.BodyFormat = 25;
  n.ImageFormat = 101;
  // The next three strings are 70, 68 and 65 bytes long and come back with 64 each. A 4.0 string
  // is longer in the file than its record field, so the loader has to read it whole and keep the
  // front.
  n.Text116 = std::string(70, 'a');
  n.FontName = std::string(64, 'b') + "cdef";
  n.NotePassword = std::string(65, 'p');
  n.Text2 = u"second";
  n.Text3 = u"third";
  n.CardText = u"card \u00FC";
  n.IconData = "ICON";
  n.CardImage = "BM..";
  file.Notes = {n};
  TPublication pub;
  const TNodeDataV4* note = ReadSingleNote(file, pub);
  ASSERT_NE(note, nullptr);
  const TNodeDataV4& r = *note;
  EXPECT_EQ(r.Expanded, 1);
  EXPECT_EQ(r.NoteId, 300);
  EXPECT_EQ(r.Reserved24, 24);
  EXPECT_EQ(r.Kind, 5);
  EXPECT_EQ(r.ImageIndex, 4);
  EXPECT_EQ(r.PageColor, 0x10203);
  EXPECT_EQ(r.ArrangeCards, 1);
  EXPECT_EQ(r.CardWidth, 120);
  EXPECT_EQ(r.CardHeight, 90);
  EXPECT_EQ(r.CardTitleColor, 0xAA);
  EXPECT_EQ(r.CardBodyColor, 0xBB);
  EXPECT_EQ(r.CardBorderColor, 0xCC);
  EXPECT_EQ(r.CardBorderWidth, 3);
  EXPECT_EQ(r.CardBorderVisible, 1);
  EXPECT_EQ(r.CardShadowVisible, 1);
  EXPECT_EQ(r.CardShadowColor, 0xDD);
  EXPECT_EQ(r.CardShadowOffsetX, 4);
  EXPECT_EQ(r.CardShadowOffsetY, 5);
  EXPECT_EQ(r.CardShadowBlur, 6);
  EXPECT_EQ(r.CardShadowIntensity, 77);
  EXPECT_EQ(r.RowColor, 250);
  EXPECT_EQ(r.Value196, 196);
  EXPECT_EQ(r.Value204, 0);
  EXPECT_EQ(r.BackgroundMode, 2);
  EXPECT_EQ(r.CardLeft, 40);
  EXPECT_EQ(r.CardTop, 60);
  EXPECT_EQ(r.PageNumber, 0) << "the stored page number is replaced";
  EXPECT_EQ(r.FontColor, 0xEE);
  EXPECT_EQ(r.FontSize, 11);
  EXPECT_EQ(r.FontBold + r.FontItalic + r.FontUnderline + r.FontStrikeOut, 4);
  EXPECT_EQ(r.Created, 42000.5);
  EXPECT_EQ(r.DateTime2, 42001.5);
  EXPECT_EQ(r.LastViewed, 42002.5);
  EXPECT_EQ(r.BodyFormat, 25);
  EXPECT_EQ(r.ImageFormat, 101);
  EXPECT_EQ(r.Text116, std::string(64, 'a'));
  EXPECT_EQ(r.FontName, std::string(64, 'b'));
  EXPECT_EQ(r.NotePassword, std::string(64, 'p'));
  EXPECT_EQ(r.Title, u"\u0416\u00E9 title");
  EXPECT_EQ(r.Text2, u"second");
  EXPECT_EQ(r.Text3, u"third");
  EXPECT_EQ(r.CardText, u"card \u00FC");
  EXPECT_EQ(StreamText(*r.IconData), "ICON");
  EXPECT_EQ(StreamText(*r.CardImage), "BM..");
  EXPECT_EQ(StreamText(*r.Body), "block document");
  EXPECT_EQ(r.Level, 0);
  EXPECT_EQ(pub.StartNote, 0);
  // Follows from NotePassword of the start note not being empty.
  EXPECT_TRUE(pub.StartNoteHasPassword);
  EXPECT_EQ(pub.OtherNoteCount, 1);
}

TEST(PublicationRecordTest, AnOddUtf16ByteCountKeepsWholeCharactersAndStaysInStep) {
  TFile file = fixture::File(40);
  file.Notes = {Note(0, 1, u"")};
  // Written by hand because the title needs an odd byte count. After the fixed fields come three
  // empty strings, the title, Text2, four empty blocks and the body.
  std::string bytes = file.Header() + I32(0) + fixture::Fields40(file.Notes[0]) + I32(0) + I32(0) + I32(0) +
                      fixture::Block(std::string("A\0B\0C", 5)) + fixture::Block(fixture::Utf16(u"next")) +
                      I32(0) + I32(0) + I32(0) + I32(0) + fixture::Block("body");
  TPublication pub;
  ASSERT_TRUE(Read(bytes, pub));
  ASSERT_EQ(pub.Notes.size(), 1u);
  // Five bytes make two whole characters, A and B. The fifth byte is dropped from the text but
  // still consumed; if it were left in the stream, the length of Text2 would be read one byte
  // early and "next" would not appear.
  EXPECT_EQ(pub.Notes[0].Title, u"AB");
  EXPECT_EQ(pub.Notes[0].Text2, u"next");
  EXPECT_EQ(StreamText(*pub.Notes[0].Body), "body");
}

// ---------------------------------------------------------------- settings, bookmarks, flags

TEST(PublicationSettingsTest, SettingsPicturesStyleBookmarksAndFlagsAreRead) {
  for (int version : {30, 36, 40}) {
    SCOPED_TRACE(version);
    TFile file = fixture::File(version, -1, 1);
    // The literal is split because the b of "book" is a hexadecimal digit and would otherwise
    // become part of the \xE9 escape.
    file.Settings.Title = "My \xE9" "book";
    file.Settings.Info2 = std::string(80, '2');
    file.Settings.Info3 = std::string(255, '3');
    file.Settings.Web = "http://example.invalid/";
    file.Settings.Mail = "someone@example.invalid";
    file.Settings.LogoAction = 2;
    // The eight values land in the fields from ShowToolbar to AllowFontSize, in the order checked
    // below. The 7 at the end shows that the last one is kept as a number.
    file.Settings.Options = {1, 0, 1, 1, 0, 1, 1, 7};
    file.Settings.SplashFadeIn = 1;
    file.Splash = "JPEG";
    file.Logo = "BMP";
    // The four bytes are bold, italic, underline and strikeout. The length is given because the
    // zero bytes would otherwise end the string.
    file.TreeStyle = fixture::TreeStyle148("Arial", 10, 0x11, 0x22, std::string("\x01\x00\x02\x00", 4));
    file.TreeBackground = "TREEBMP";
    fixture::TBookmark b1 = fixture::Bookmark(5, "First", 1, 0);
    b1.Values[2] = 1;
    // This is the value LastTopRow() returns, as checked below.
    b1.Values[5] = 480;
    fixture::TBookmark b2 = fixture::Bookmark(-1, std::string(80, 'n'), 0, 2);
    file.Bookmarks = {b1, b2};
    // The count comes first, then the entries. The first text is 3 bytes, one whole UTF-16
    // character and one byte over, so it reads as x; the second entry coming out right proves that
    // the odd byte was consumed.
    file.Flags = I32(2) + fixture::Flag(3, std::string("x\0y", 3), 4) + fixture::Flag(-1, fixture::Utf16(u"ok"), 9);
    file.Notes = {Note(0, 5, u"Page")};
    TPublication pub;
    ASSERT_TRUE(Read(file.Bytes(), pub));
    const TPublicationSettings& s = pub.Settings;
    EXPECT_EQ(s.PublicationTitle, "My \xE9" "book");
    EXPECT_EQ(s.InfoLine2, std::string(80, '2'));
    EXPECT_EQ(s.InfoLine3, std::string(255, '3'));
    EXPECT_EQ(s.LogoAction, 2);
    EXPECT_EQ(s.WebAddress, "http://example.invalid/");
    EXPECT_EQ(s.MailAddress, "someone@example.invalid");
    EXPECT_EQ(s.ShowToolbar, 1);
    EXPECT_EQ(s.ShowNavigator, 0);
    EXPECT_EQ(s.AllowSelection, 1);
    EXPECT_EQ(s.AllowPrinting, 1);
    EXPECT_EQ(s.AllowNavigatorToggle, 0);
    EXPECT_EQ(s.AllowSearch, 1);
    EXPECT_EQ(s.AllowBookmarks, 1);
    EXPECT_EQ(s.AllowFontSize, 7);
    EXPECT_EQ(s.SplashFadeIn, 1);
    EXPECT_EQ(pub.SplashPicture, TBytes({'J', 'P', 'E', 'G'}));
    EXPECT_EQ(pub.LogoPicture, TBytes({'B', 'M', 'P'}));
    EXPECT_EQ(pub.TreeTextStyle.FontName, "Arial");
    EXPECT_EQ(pub.TreeTextStyle.FontSize, 10);
    EXPECT_EQ(pub.TreeTextStyle.FontColor, 0x11);
    EXPECT_EQ(pub.TreeTextStyle.BackgroundColor, 0x22);
    EXPECT_EQ(pub.TreeTextStyle.Bold, 1);
    EXPECT_EQ(pub.TreeTextStyle.Italic, 0);
    EXPECT_EQ(pub.TreeTextStyle.Underline, 2);
    EXPECT_EQ(pub.TreeTextStyle.StrikeOut, 0);
    EXPECT_TRUE(pub.SetsTreeBackground);
    EXPECT_EQ(pub.TreeBackground.size(), 7u);
    ASSERT_EQ(pub.Bookmarks.size(), 2u);
    EXPECT_EQ(pub.Bookmarks[0].Flag, 1);
    EXPECT_EQ(pub.Bookmarks[0].IsCustom, 0);
    EXPECT_EQ(pub.Bookmarks[0].NoteId, 5);
    EXPECT_EQ(pub.Bookmarks[0].Name, "First");
    EXPECT_EQ(pub.Bookmarks[0].Values[2], 1);
    EXPECT_EQ(pub.Bookmarks[0].LastTopRow(), 480);
    EXPECT_EQ(pub.Bookmarks[1].IsCustom, 2);
    EXPECT_EQ(pub.Bookmarks[1].NoteId, -1);
    EXPECT_EQ(pub.Bookmarks[1].Name, std::string(80, 'n'));
    ASSERT_EQ(pub.Flags.size(), 2u);
    EXPECT_EQ(pub.Flags[0].Value1, 3);
    EXPECT_EQ(pub.Flags[0].Text, u"x");
    EXPECT_EQ(pub.Flags[0].Value2, 4);
    EXPECT_EQ(pub.Flags[1].Value1, -1);
    EXPECT_EQ(pub.Flags[1].Text, u"ok");
    EXPECT_EQ(pub.Flags[1].Value2, 9);
    ASSERT_EQ(pub.Notes.size(), 1u);
    EXPECT_EQ(pub.Notes[0].Title, u"Page");
  }
}

TEST(PublicationSettingsTest, WithoutTheSettingsBlockEveryOptionIsZero) {
  // A negative number means the same as 0 here: no settings block follows.
  for (std::int32_t present : {0, -5}) {
    SCOPED_TRACE(present);
    TFile file = fixture::File(36, -1, present);
    // The tree style is stored outside the settings block, so italic still has to arrive when the
    // block is absent.
    file.TreeStyle = fixture::TreeStyle148("Tahoma", 8, 0, 0, std::string("\0\x01\0\0", 4));
    file.Notes = {Note(0, 1, u"n")};
    TPublication pub;
    ASSERT_TRUE(Read(file.Bytes(), pub));
    EXPECT_EQ(pub.Settings.PublicationTitle, "");
    EXPECT_EQ(pub.Settings.ShowToolbar + pub.Settings.AllowSearch + pub.Settings.SplashFadeIn, 0);
    EXPECT_TRUE(pub.SplashPicture.empty());
    EXPECT_TRUE(pub.LogoPicture.empty());
    EXPECT_EQ(pub.TreeTextStyle.Italic, 1);
    // True although the picture is empty. From this the caller can tell a file that sets no
    // picture from one too old to have the field, such as the 2.5 file below.
    EXPECT_TRUE(pub.SetsTreeBackground);
    EXPECT_TRUE(pub.TreeBackground.empty());
    EXPECT_EQ(pub.Notes.size(), 1u);
  }
  TFile old = fixture::File(25);
  TPublication pub;
  ASSERT_TRUE(Read(old.Bytes(), pub));
  EXPECT_FALSE(pub.SetsTreeBackground);
}

TEST(PublicationSettingsTest, ABookmarkCountPastTheEndStopsThere) {
  TFile file = fixture::File(30);
  file.Bookmarks = {fixture::Bookmark(1, "a"), fixture::Bookmark(2, "b")};
  std::string bytes = file.Header();
  // The count says 5 and the file ends after two records.
  bytes = bytes.substr(0, bytes.size() - 4);
  // Steps back over two records of 144 bytes and the 4-byte count in front of them.
  const std::size_t countAt = bytes.size() - 2 * 144 - 4;
  bytes.replace(countAt, 4, I32(5));
  TPublication pub;
  // The missing three bookmarks are no error: the two that exist are kept, and flags and notes
  // stay empty.
  ASSERT_TRUE(Read(bytes, pub));
  ASSERT_EQ(pub.Bookmarks.size(), 2u);
  EXPECT_EQ(pub.Bookmarks[1].Name, "b");
  EXPECT_TRUE(pub.Flags.empty());
  EXPECT_TRUE(pub.Notes.empty());
}

// ---------------------------------------------------------------- the tree

TEST(PublicationTreeTest, NotesArePlacedByLevel) {
  // Deeper by two becomes a child; a negative level is a top-level note.
  const std::vector<std::int32_t> levels = {3, 0, 1, 2, 2, 1, 3, 0, -2, 5, 1};
  // A note hangs under the nearest possible ancestor. Note 0 has level 3 but nothing above it, so
  // it is top-level; note 6 has level 3 after note 5 of level 1, so it becomes a child of 5; note
  // 9 has level 5 after the top-level note 8 and goes under 8.
  const std::vector<Integer> parents = {-1, -1, 1, 2, 2, 1, 5, -1, -1, 8, 8};
  for (int version : {20, 30, 40}) {
    SCOPED_TRACE(version);
    TFile file = fixture::File(version);
    for (std::size_t i = 0; i < levels.size(); ++i)
      file.Notes.push_back(Note(levels[i], static_cast<std::int32_t>(i), u"n" + WideString(1, u'a' + i)));
    TPublication pub;
    ASSERT_TRUE(Read(file.Bytes(), pub));
    ASSERT_EQ(pub.Notes.size(), levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i) {
      EXPECT_EQ(pub.Notes[i].Parent, parents[i]) << i;
      EXPECT_EQ(pub.Notes[i].NoteId, static_cast<Integer>(i));
      // Version 4.0 notes keep 0 here although their stored level decided the parent. Older notes
      // keep the stored number, even -2, so Parent is the field to rely on for the tree.
      EXPECT_EQ(pub.Notes[i].Level, version == 40 ? 0 : levels[i]);
    }
  }
}

TEST(PublicationTreeTest, CountsPageNumbersAndTheHighestId) {
  const std::vector<std::int32_t> kinds = {0, 2, 1, 2, 3, 2, 5};
  const std::vector<std::int32_t> ids = {5, 17, 3, -4, 12, 9, 2};
  // A running count of kind 2 that includes the note itself. The kinds 0, 2, 1, 2 give 0, 1, 1, 2:
  // a note of another kind has the number of the last page before it, or 0 when there is none.
  const std::vector<Integer> pages = {0, 1, 1, 2, 2, 3, 3};
  for (int version : fixture::AllVersions) {
    if (version == 10) continue;  // numbers its notes itself
    SCOPED_TRACE(version);
    TFile file = fixture::File(version);
    for (std::size_t i = 0; i < kinds.size(); ++i) file.Notes.push_back(Note(1, ids[i], u"x", kinds[i]));
    TPublication pub;
    ASSERT_TRUE(Read(file.Bytes(), pub));
    ASSERT_EQ(pub.Notes.size(), kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(pub.Notes[i].PageNumber, pages[i]) << i;
    EXPECT_EQ(pub.RichTextPageCount, 3);
    // Seven notes less the three of kind 2.
    EXPECT_EQ(pub.OtherNoteCount, 4);
    EXPECT_EQ(pub.HighestNoteId, 17);
  }
}

TEST(PublicationTreeTest, CreationTimesOfOneOrLessBecomeTheLoadTime) {
  // 1.0 and 1.0001 stand on both sides of the limit: the first is replaced, the second kept.
  const std::vector<double> stored = {0, 1.0, -3, 1.0001, 45000.5};
  for (int version : {20, 36, 40}) {
    SCOPED_TRACE(version);
    TFile file = fixture::File(version);
    for (double created : stored) {
      file.Notes.push_back(Note(0, 1, u"t"));
      file.Notes.back().Created = created;
    }
    // The load time is not known exactly, so it is enclosed between two clock readings taken
    // around the read.
    const TDateTime before = Now();
    TPublication pub;
    ASSERT_TRUE(Read(file.Bytes(), pub));
    const TDateTime after = Now();
    ASSERT_EQ(pub.Notes.size(), stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
      const TDateTime created = pub.Notes[i].Created;
      // Files written as version 20 get the load time for all notes, whatever time the test put
      // into them.
      if (version == 20 || stored[i] <= 1.0) {
        EXPECT_GE(created, before) << i;
        EXPECT_LE(created, after) << i;
      } else {
        EXPECT_EQ(created, stored[i]) << i;
      }
    }
  }
}

TEST(PublicationTreeTest, TheStartNoteIsTheLastNoteWithItsId) {
  TFile file = fixture::File(36, 7);
  file.Notes = {Note(0, 7, u"first"), Note(0, 8, u"other"), Note(1, 7, u"second")};
  // Only the second note with id 7 has a password, so StartNoteHasPassword proves that the flag
  // belongs to the note chosen and not to the first match.
  file.Notes[2].NotePassword = "x";
  TPublication pub;
  ASSERT_TRUE(Read(file.Bytes(), pub));
  EXPECT_EQ(pub.StartNoteId, 7);
  EXPECT_EQ(pub.StartNote, 2);
  EXPECT_TRUE(pub.StartNoteHasPassword);

  file.StartNoteId = 99;
  // Reads into the same publication again, so the start note and its password flag from the first
  // read have to be reset when no note has the id.
  ASSERT_TRUE(Read(file.Bytes(), pub));
  EXPECT_EQ(pub.StartNote, -1);
  EXPECT_FALSE(pub.StartNoteHasPassword);
}

// ---------------------------------------------------------------- the end of the file

TEST(PublicationEndTest, AVersionFourBodyPastTheEndKeepsTheNoteWithoutBody) {
  TFile file = fixture::File(40);
  file.Notes = {Note(0, 1, u"whole", 2, "body one"), Note(0, 2, u"cut", 2)};
  // A time of 0 is normally replaced with the load time. Here it has to stay 0, which shows that
  // the cut note never reached that step.
  file.Notes[1].Created = 0;
  file.Notes[1].CardText = u"card";
  const std::string whole = file.Bytes();
  // The last note has an empty body, so the final 4 bytes are its body length. Without them a
  // length of any value can be put in.
  const std::string head = whole.substr(0, whole.size() - 4);
  TPublication pub;
  TFakePrompts prompts;
  // A body of exactly the bytes left is read.
  ASSERT_TRUE(Read(head + I32(10) + std::string(10, 'b'), pub, prompts));
  ASSERT_EQ(pub.Notes.size(), 2u);
  EXPECT_EQ(StreamText(*pub.Notes[1].Body), std::string(10, 'b'));
  EXPECT_EQ(pub.RichTextPageCount, 2);
  // One more byte than are left, and the note keeps no body.
  ASSERT_TRUE(Read(head + I32(11) + std::string(10, 'b'), pub, prompts));
  EXPECT_EQ(pub.Notes.size(), 2u);
  EXPECT_EQ(pub.Notes[1].Body->Size(), 0);
  // Both notes are of kind 2, but the one that lost its body is no longer counted: 2 pages become
  // 1.
  EXPECT_EQ(pub.RichTextPageCount, 1);
  const std::string bytes = head + I32(1000) + std::string(10, 'b');
  ASSERT_TRUE(Read(bytes, pub, prompts));
  ASSERT_EQ(pub.Notes.size(), 2u);
  const TNodeDataV4& cut = pub.Notes[1];
  EXPECT_EQ(cut.Title, u"cut");
  EXPECT_EQ(cut.CardText, u"card");
  EXPECT_EQ(cut.Body->Size(), 0);
  EXPECT_EQ(cut.PageNumber, 0);
  EXPECT_EQ(cut.Created, 0) << "not counted and not completed";
  EXPECT_EQ(pub.RichTextPageCount, 1);
  // The cut note has id 2, yet the highest id stays 1. Code that numbers new notes from
  // HighestNoteId has to know that such a note is in the list without being counted.
  EXPECT_EQ(pub.HighestNoteId, 1);

  // The body's own length cut short ends the notes the same way.
  const std::string shortLength = bytes.substr(0, bytes.size() - 14) + std::string("\x10\x00", 2);
  // Taking off 14 bytes removes the 4-byte length and the 10 bytes of body; two bytes are then put
  // back, so half a length is left.
  ASSERT_TRUE(Read(shortLength, pub, prompts));
  EXPECT_EQ(pub.Notes.size(), 2u);

  // The documents import reads the body without that test.
  TPublicationReadOptions import;
  import.TrailerAllowance = false;
  import.BodyEndTest = false;
  // With both switches off the same bytes raise the read error, and the publication filled by the
  // reads before is cleared and not left half loaded.
  EXPECT_THROW(Read(bytes, pub, prompts, import), EReadError);
  ExpectEmpty(pub);
}

TEST(PublicationEndTest, UpToEightTrailingBytesAreIgnored) {
  for (int version : fixture::AllVersions) {
    SCOPED_TRACE(version);
    TFile file = fixture::File(version);
    file.Notes = {Note(0, 1, u"a", 2, "body"), Note(1, 2, u"b", 2, "more")};
    // Runs to 9 to cover both sides of the limit: 8 bytes left over end the notes, 9 are taken for
    // another note and fail.
    for (std::size_t tail = 0; tail <= 9; ++tail) {
      SCOPED_TRACE(tail);
      file.Tail = std::string(tail, '\x7F');
      TPublication pub;
      TFakePrompts prompts;
      if (tail <= 8) {
        ASSERT_TRUE(Read(file.Bytes(), pub, prompts));
        EXPECT_EQ(pub.Notes.size(), 2u);
        EXPECT_EQ(StreamText(*pub.Notes[1].Body), "more");
      } else {
        EXPECT_THROW(Read(file.Bytes(), pub, prompts), EReadError);
      }
      // Without the allowance a single extra byte is already an error. A tail of 0 leaves nothing
      // to refuse, and a tail of 9 has failed above with the allowance on.
      if (tail > 0 && tail <= 8) {
        TPublicationReadOptions import;
        import.TrailerAllowance = false;
        EXPECT_THROW(Read(file.Bytes(), pub, prompts, import), EReadError);
      }
    }
  }
}

TEST(PublicationEndTest, ACutRecordOrBlockAfterTheHeaderRaisesTheReadError) {
  auto cutAt = [](const TFile& File, std::size_t KeepOfLastNote) {
    const std::string bytes = File.Bytes();
    // Finds the start of the last note from its written size, which works only while the file has
    // no tail.
    const std::size_t last = bytes.size() - fixture::NoteOf(File.Version, File.Notes.back()).size();
    return bytes.substr(0, last + KeepOfLastNote);
  };
  TFile v21 = fixture::File(21);
  v21.Notes = {Note(0, 1, u"a"), Note(0, 2, u"b", 2, std::string(100, 'z'))};
  TFile v15 = fixture::File(20);
  v15.Notes = {Note(0, 1, u"a"), Note(0, 2, u"b", 2, "body")};
  TFile v40 = fixture::File(40);
  v40.Notes = {Note(0, 1, u"a"), Note(0, 2, u"b", 2, "body")};
  v40.Notes[1].IconData = "icon";
  // Adds up to 217: 4 + 183 bytes of fixed data, three empty strings of 4 bytes each, the title
  // with its length and one character of 2 bytes, and three more empty strings. The case below
  // keeps 6 bytes more, the icon's length and 2 of its 4 bytes.
  const std::size_t icon40 = 4 + 183 + 3 * 4 + 4 + 2 + 3 * 4;  // up to the icon block
  std::string hugeString = v40.Bytes();
  // Overwrites the length of the first string after the fixed 4 + 183 bytes with the largest
  // signed 32-bit number, so adding it to a position would overflow 32 bits.
  hugeString.replace(hugeString.size() - fixture::Note40(v40.Notes[1]).size() + 4 + 183, 4, I32(0x7FFFFFFF));
  std::string hugeBody = v21.Bytes();
  // The last 104 bytes are the body length and the body of 100 bytes, so this replaces only the
  // length.
  hugeBody.replace(hugeBody.size() - 104, 4, I32(0x7FFFFFF0));
  TFile settings = fixture::File(30, -1, 1);
  TFile flags = fixture::File(40);
  // One entry whose text claims 1000 bytes while 5 follow.
  flags.Flags = I32(1) + I32(1) + I32(2) + I32(1000) + "short";
  TFile missingFlag = fixture::File(36);
  // The count says 3 and 4 bytes follow. Unlike a bookmark count that is too high, this is an
  // error.
  missingFlag.Flags = I32(3) + I32(0);

  const std::vector<std::pair<const char*, std::string>> cases = {
      {"a 320-byte record cut", cutAt(v21, 200)},
      {"a body block cut", cutAt(v21, 320 + 4 + 50)},
      {"a body length beyond the file", hugeBody},
      {"a 124-byte record cut", cutAt(v15, 100)},
      {"4.0 items 2 to 11 cut", cutAt(v40, 4 + 100)},
      {"a 4.0 string length beyond the file", hugeString},
      {"a 4.0 icon block cut", cutAt(v40, icon40 + 4 + 2)},
      {"the settings block cut", settings.Header().substr(0, 23 + 129 + 4 + 4 + 500)},
      {"the tree style cut", fixture::File(36).Header().substr(0, 23 + 129 + 4 + 4 + 100)},
      {"a flag text beyond the file", flags.Header()},
      {"a flag entry missing", missingFlag.Header()},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    TPublication pub;
    TFakePrompts prompts;
    // Written out instead of EXPECT_THROW because the message is checked as well. ADD_FAILURE does
    // not end the test, so the remaining cases still run.
    try {
      Read(bytes, pub, prompts);
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_EQ(e.Message(), "Stream read error");
    }
    // The error may come after several notes have been read, as in the cut-record cases, and still
    // none of them may remain.
    ExpectEmpty(pub);
  }
}

TEST(PublicationEndTest, APublicationCanBeginInsideTheStream) {
  TFile file = fixture::File(36);
  file.Notes = {Note(0, 3, u"carried", 2, "rvf")};
  const std::string program(5000, '\x90');
  TPublication pub;
  TFakePrompts prompts;
  // The two numbers after the publication are 8 bytes, just what the loader ignores at the end, so
  // they are not taken for a note.
  ASSERT_TRUE(Read(program + file.Bytes() + I32(5000) + I32(0x3D6B222E), pub, prompts, {}, program.size()));
  ASSERT_EQ(pub.Notes.size(), 1u);
  EXPECT_EQ(pub.Notes[0].Title, u"carried");
  // The bytes before it do not count towards its header.
  TFile tiny = fixture::File(25);
  // The stream holds 5150 bytes but the publication only 150, fewer than its header needs. A check
  // against the whole stream would let it through.
  EXPECT_FALSE(Read(program + tiny.Bytes().substr(0, 150), pub, prompts, {}, program.size()));
}

// ---------------------------------------------------------------- randomized

// Random publications of every version against the writer's own model of
// the tree, then damaged copies of them, which may only load, be refused or
// raise the read error.
TEST(PublicationRandomTest, RandomPublicationsAndDamagedCopies) {
  // Seed and number of steps can be set from the environment for longer runs. Both the seed and
  // the step are put into the trace, so a failure tells which run to repeat.
  const char* seedText = std::getenv("VX_READER_FUZZ_SEED");
  const char* stepsText = std::getenv("VX_READER_FUZZ_STEPS");
  const unsigned seed = seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 4711u;
  const int steps = stepsText ? std::atoi(stepsText) : 60;
  std::mt19937 random(seed);
  for (int step = 0; step < steps; ++step) {
    SCOPED_TRACE(testing::Message() << "seed " << seed << ", step " << step);
    const int version = fixture::AllVersions[random() % fixture::AllVersions.size()];
    TFile file = fixture::File(version, static_cast<std::int32_t>(random() % 10));
    if (version >= 30) {
      // Gives -1, 0 or 1, so absent settings are met in both forms.
      file.SettingsPresent = static_cast<std::int32_t>(random() % 3) - 1;
      file.Splash = std::string(random() % 20, 's');
      for (unsigned i = random() % 3; i > 0; --i) file.Bookmarks.push_back(fixture::Bookmark(static_cast<std::int32_t>(i), "b"));
    }
    // The model: the path from the root to the last note.
    std::vector<Integer> path, parents;
    std::vector<Integer> pages;
    Integer richText = 0;
    const int count = static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) {
      // From -1 to 4, which includes levels above the root and levels deeper than the path allows.
      const auto level = static_cast<std::int32_t>(random() % 6) - 1;
      TNote n = Note(level, static_cast<std::int32_t>(random() % 10), u"note " + WideString(1, u'A' + i),
                     static_cast<std::int32_t>(random() % 6), std::string(random() % 40, static_cast<char>('a' + i)));
      file.Notes.push_back(n);
      // The depth is the level limited to 0 at the bottom and the path length at the top. With one
      // note on the path, level 3 gives depth 1 and the parent path[0]; level -1 gives depth 0 and
      // no parent.
      const std::size_t depth = std::min<std::size_t>(static_cast<std::size_t>(std::max(level, 0)), path.size());
      parents.push_back(depth == 0 ? -1 : path[depth - 1]);
      // Drops the previous note at this depth and all below it before the new one takes the place,
      // so path[d] is the latest note at depth d.
      path.resize(depth);
      path.push_back(i);
      if (n.Kind == 2) ++richText;
      pages.push_back(richText);
    }
    // At most 8 bytes, which the loader ignores. A ninth would make the sound file fail.
    file.Tail = std::string(random() % 9, '\x01');
    const std::string bytes = file.Bytes();
    TPublication pub;
    TFakePrompts prompts;
    ASSERT_TRUE(Read(bytes, pub, prompts));
    ASSERT_EQ(pub.Notes.size(), file.Notes.size());
    for (std::size_t i = 0; i < file.Notes.size(); ++i) {
      EXPECT_EQ(pub.Notes[i].Parent, parents[i]) << i;
      EXPECT_EQ(pub.Notes[i].Title, file.Notes[i].Title) << i;
      EXPECT_EQ(StreamText(*pub.Notes[i].Body), file.Notes[i].Body) << i;
      EXPECT_EQ(pub.Notes[i].PageNumber, pages[i]) << i;
    }
    EXPECT_EQ(pub.RichTextPageCount, richText);
    EXPECT_EQ(pub.Bookmarks.size(), file.Bookmarks.size());

    for (int damage = 0; damage < 5; ++damage) {
      std::string damaged = bytes;
      if (random() % 2) {
        // The + 1 makes the full length possible too, so the range runs from an empty file to an
        // undamaged one.
        damaged.resize(random() % (damaged.size() + 1));
      } else {
        for (int k = 0; k < 4; ++k) {
          const std::size_t at = random() % damaged.size();
          // Half of the bytes become 0xFF, because in the highest byte of a 32-bit length or count
          // that makes the number negative, a case plain random bytes meet less often.
          damaged[at] = static_cast<char>(random() % 2 ? 0xFF : random());
        }
      }
      TPublication other;
      try {
        // The result is not looked at, since loading and refusing are both allowed. If the damage
        // makes a password appear, the dialog has no answers and cancels. An exception of another
        // type is not caught here and fails the test.
        Read(damaged, other, prompts);
      } catch (const EReadError&) {
      }
    }
  }
}

}  // namespace
