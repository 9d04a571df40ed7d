// The parts of a message as one flat list in message order. A part inside a
// nested multipart names that container by its index (ParentPart); the
// container itself is a text part whose content type is that multipart type
// and whose body stays empty. Parts of the message's own top-level multipart
// have no parent (-1).
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/Lists.h"
#include "platform/rtl/Persistent.h"

class TStream;

enum TIdMessagePartType { mptText, mptAttachment };

class TIdMessagePart : public TObject {
  VX_CLASS(TIdMessagePart, TObject)

  ~TIdMessagePart() override = default;
  virtual TIdMessagePartType PartType() const = 0;

  // The media type with its parameters other than charset and boundary, as
  // it was read ("text/html", "multipart/related; type=\"text/html\"") or as
  // it is to be written.
  AnsiString ContentType;
  AnsiString CharSet;
  // The Content-Transfer-Encoding as read; when writing, a value the data
  // allows is kept, anything else is chosen again.
  AnsiString ContentTransfer;
  AnsiString ContentID;           // with its angle brackets, as read
  WideString ContentDescription;  // decoded
  AnsiString ContentDisposition;  // "attachment", "inline" or empty
  AnsiString ContentLocation;
  WideString FileName;            // decoded; never a path on this machine
  Integer ParentPart = -1;

  // True when ContentType names a multipart type.
  bool IsMultipartContainer() const;

protected:
  TIdMessagePart() = default;

private:
  friend class TIdMessage;
  AnsiString FBoundary;  // the boundary it was read with, reused when written
  bool FLoaded = false;  // read from a message rather than added by the program
};

// A text part: its bytes after the transfer decoding, in its charset (no
// charset conversion), as lines.
class TIdText : public TIdMessagePart {
  VX_CLASS(TIdText, TIdMessagePart)

  TIdText() = default;
  TIdMessagePartType PartType() const override { return mptText; }

  TStringList Body;
};

// A file part. Its decoded bytes live in a temporary file of its own (a name
// of the layer's choosing, mode 0600, in a private folder of the process);
// the file goes with the part.
class TIdAttachment : public TIdMessagePart {
  VX_CLASS(TIdAttachment, TIdMessagePart)

  TIdAttachment();
  ~TIdAttachment() override;
  TIdMessagePartType PartType() const override { return mptAttachment; }

  // The temporary file that holds the decoded bytes.
  const AnsiString& StoredPathName() const { return FStoredPathName; }
  Int64 Size() const;

  // Replaces the content. LoadFromFile raises EFOpenError or EReadError.
  void LoadFromStream(TStream& Stream);
  void LoadFromFile(const AnsiString& FileName);
  void LoadFromBytes(const AnsiString& Bytes);
  // Writes the content; SaveToFile raises EFCreateError or EWriteError.
  void SaveToStream(TStream& Stream) const;
  void SaveToFile(const AnsiString& FileName) const;
  AnsiString ContentBytes() const;

private:
  AnsiString FStoredPathName;
};

class TIdMessageParts {
public:
  TIdMessageParts() = default;
  TIdMessageParts(const TIdMessageParts&) = delete;
  TIdMessageParts& operator=(const TIdMessageParts&) = delete;

  Integer Count() const { return static_cast<Integer>(FItems.size()); }
  // Raises EListError for an index outside the list.
  TIdMessagePart* Items(Integer Index) const;
  TIdMessagePart* operator[](Integer Index) const { return Items(Index); }
  // The part at Index as a text or attachment part; nullptr for the other kind.
  TIdText* TextPart(Integer Index) const;
  TIdAttachment* AttachmentPart(Integer Index) const;

  TIdText* AddText();
  // A file part made from the file (its name without folder becomes the
  // part's file name; the content type follows the extension) or from a
  // stream's bytes from its start. Raise as TIdAttachment's loads do.
  TIdAttachment* AddAttachmentFromFile(const AnsiString& FileName);
  TIdAttachment* AddAttachmentFromStream(TStream& Stream);
  TIdAttachment* AddAttachment();

  // Removes the part and its temporary file. The parts keep naming their
  // containers: parent indexes above Index move down by one, and the parts of
  // a removed container move up to its own container.
  void Delete(Integer Index);
  void Clear() { FItems.clear(); }

  Integer TextPartCount() const;
  Integer AttachmentCount() const;

private:
  template <class T>
  T* Append();
  std::vector<std::unique_ptr<TIdMessagePart>> FItems;
};
