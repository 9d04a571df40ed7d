/*
 * Checks what message parts own and how they are kept in order: the temporary files behind
 * attachments, the part indexes that link children to containers, and the text forms of address
 * lists. Messages are loaded from fixtures or inline text, and an attachment's decoded bytes are
 * then found on disk under its StoredPathName. That file lives only as long as its part, so the
 * tests take the path first and look for the file after the part has gone.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "MimeTestSupport.h"
#include "platform/mime/IdMessage.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"

using namespace mimetest;

namespace {

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// A part can go in four ways, and each must take its file along: Clear, a new load, Delete and the
// end of the message.
TEST(IdMessageParts, TemporaryFilesGoWithTheirParts) {
  // The paths are declared outside the block so that the last check can run after the message is
  // destroyed.
  std::string first, second;
  {
    TIdMessage m;
    m.LoadFromBytes(Fixture("nested").Bytes);
    first = m.MessageParts.AttachmentPart(3)->StoredPathName();
    ASSERT_TRUE(Exists(first));
    struct stat st {};
    ASSERT_EQ(stat(first.c_str(), &st), 0);
    // The mask leaves the permission bits: the owner may read and write, and nobody else has
    // access.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    struct stat folder {};
    ASSERT_EQ(stat(std::filesystem::path(first).parent_path().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    m.Clear();
    EXPECT_FALSE(Exists(first));
    m.LoadFromBytes(Fixture("mixed").Bytes);
    second = m.MessageParts.AttachmentPart(1)->StoredPathName();
    m.LoadFromBytes(Fixture("related").Bytes);  // a new load clears the old parts
    EXPECT_FALSE(Exists(second));
    second = m.MessageParts.AttachmentPart(1)->StoredPathName();
    m.MessageParts.Delete(1);
    EXPECT_FALSE(Exists(second));
    m.LoadFromBytes(Fixture("mixed").Bytes);
    second = m.MessageParts.AttachmentPart(1)->StoredPathName();
  }
  EXPECT_FALSE(Exists(second));
}

TEST(IdMessageParts, AFileNameNeverBecomesAPath) {
  TIdMessage m;
  m.LoadFromBytes(Crlf("Content-Type: multipart/mixed; boundary=b\n\n--b\n"
                       "Content-Type: application/octet-stream; name=\"../../x\"\n"
                       "Content-Disposition: attachment; filename=\"../../x\"\n"
                       "Content-Transfer-Encoding: base64\n\nYWJj\n--b--\n"));
  TIdAttachment* part = m.MessageParts.AttachmentPart(0);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->FileName, u"../../x");
  const std::filesystem::path stored(part->StoredPathName());
  // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
  EXPECT_EQ(stored.filename().string().rfind("part-", 0), 0u);
  EXPECT_EQ(stored.string().find(".."), std::string::npos);
  EXPECT_EQ(ReadFile(stored.string()), "abc");
  // The file lies in the private folder, beside nothing named after the part.
  EXPECT_FALSE(Exists((stored.parent_path() / "x").string()));
  // This is where ../../x would land if it were joined to the private folder.
  EXPECT_FALSE(Exists((stored.parent_path().parent_path().parent_path() / "x").string()));
}

TEST(IdMessageParts, AttachmentsMadeFromFilesAndStreams) {
  const std::string folder = MakeTestFolder();
  WriteFile(folder + "/photo.JPG", "jpeg bytes");
  TIdMessage m;
  TIdAttachment* fromFile = m.MessageParts.AddAttachmentFromFile(folder + "/photo.JPG");
  // Only the last component of the path becomes the file name. The type is found although the
  // extension is in capitals.
  EXPECT_EQ(fromFile->FileName, u"photo.JPG");
  EXPECT_EQ(fromFile->ContentType, "image/jpeg");
  EXPECT_EQ(fromFile->ContentBytes(), "jpeg bytes");
  TMemoryStream stream;
  stream.WriteBuffer("stream bytes", 12);
  // The write has left the stream's position at its end, yet the attachment must get all 12 bytes.
  TIdAttachment* fromStream = m.MessageParts.AddAttachmentFromStream(stream);
  EXPECT_EQ(fromStream->ContentBytes(), "stream bytes");
  EXPECT_EQ(fromStream->ContentType, "application/octet-stream");
  fromStream->SaveToFile(folder + "/copy.bin");
  EXPECT_EQ(ReadFile(folder + "/copy.bin"), "stream bytes");
  EXPECT_THROW(m.MessageParts.AddAttachmentFromFile(folder + "/missing.bin"), Exception);
  // The failed add before this must not leave a part behind.
  EXPECT_EQ(m.MessageParts.Count(), 2);
  EXPECT_EQ(m.MessageParts.AttachmentCount(), 2);
  EXPECT_THROW(m.MessageParts.Items(2), Exception);
}

TEST(IdMessageParts, DeletingAPartKeepsTheOthersWithTheirContainers) {
  TIdMessage m;
  m.LoadFromBytes(Fixture("nested").Bytes);  // 0 alternative, 1 plain (0), 2 html (0), 3 zip
  m.MessageParts.Delete(1);
  // ParentPart is an index into the same list, so a deletion has to adjust it. The html part moves
  // from 2 to 1, and its container is still 0.
  EXPECT_EQ(m.MessageParts[1]->ParentPart, 0);
  m.MessageParts.Delete(0);  // the container goes: its html moves up to the message
  EXPECT_EQ(m.MessageParts[0]->ContentType, "text/html");
  // With the container deleted the html part is at 0 and belongs to the message itself, which is
  // written as -1; the zip follows at 1.
  EXPECT_EQ(m.MessageParts[0]->ParentPart, -1);
  EXPECT_EQ(m.MessageParts[1]->ContentType, "application/zip");
}

TEST(IdMessageParts, MessagesParseOnSeveralThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int t = 0; t < 4; ++t) {
    // The threads share only the fixtures and the atomic counter; each message is local to its
    // thread.
    threads.emplace_back([&good] {
      for (int i = 0; i < 20; ++i) {
        for (const auto& f : Fixtures()) {
          TIdMessage m;
          m.LoadFromBytes(f.Bytes);
          TIdMessage again;
          again.LoadFromBytes(m.SaveToBytes());
          if (again.MessageParts.Count() == m.MessageParts.Count()) ++good;
        }
      }
    });
  }
  // All threads must be joined before the counter is read, and a thread destroyed unjoined would
  // end the program.
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), 4 * 20 * static_cast<int>(Fixtures().size()));
}

TEST(IdEMailAddress, TextFormsAndParsing) {
  TIdEMailAddressList list;
  // The comma inside the quotes belongs to the name and does not split the list.
  list.SetEMailAddresses(u"\"Last, First\" <f@l.test>, bare@y.test, Name <n@x.test>");
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Text(), u"\"Last, First\" <f@l.test>, bare@y.test, Name <n@x.test>");
  EXPECT_EQ(list.EMailAddresses(), u"f@l.test, bare@y.test, n@x.test");
  list.SetEMailAddresses(u"");
  EXPECT_EQ(list.Count(), 0);
  // Separators with nothing between them make no empty items.
  list.SetEMailAddresses(u",,, ;");
  EXPECT_EQ(list.Count(), 0);
  TIdEMailAddressItem item;
  item.SetText(u"Jürgen Groß <j@x.test>");
  EXPECT_EQ(item.Name, u"Jürgen Groß");
  EXPECT_EQ(item.Address, u"j@x.test");
  EXPECT_EQ(item.Text(), u"Jürgen Groß <j@x.test>");
  item.Name = u"say \"hi\"";
  // A quote in the name forces the whole name into quotes, with the inner ones escaped by a
  // backslash.
  EXPECT_EQ(item.Text(), u"\"say \\\"hi\\\"\" <j@x.test>");
  item.SetText(u"solo@x.test");
  // The name from the earlier text must not survive a text that has only an address.
  EXPECT_EQ(item.Name, u"");
  EXPECT_EQ(item.Text(), u"solo@x.test");
}

}  // namespace
