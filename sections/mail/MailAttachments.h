// The reading pane's attachments list: one row per file part of the shown
// message (filled from the preview's parsed message), painted as two lines,
// and the commands on those parts: view, open, save, save all, and the
// removal of every attachment from the selected stored messages.
//
// Files written to be viewed or opened go to a private folder of their own
// per message (mode 0700, made with the process and removed with this
// object), under names cleaned of folder parts and control characters:
// never the web picture cache, whose files an attachment name must not
// replace. Nothing here launches a program: programs and scripts are saved
// only, and no file is given an executable bit.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/Types.h"

class TAction;
class TIdAttachment;
class TMailsForm;
class TSpTBXDock;
class TSpTBXPopupMenu;
class TSpTBXToolbar;
class TVirtualNode;

// The kind of a listed attachment (0..8) and its picture in the data
// module's small image list, from the lower-case extension of its name.
struct TMailAttachmentKind {
  Integer Kind = 0;
  Integer ImageIndex = 234;
};
TMailAttachmentKind MailSectionAttachmentKind(const WideString& FileName);

// The height of the attachments panel in the vertical layout for that many
// rows (0 for an empty list: the panel is collapsed then).
Integer MailAttachmentsPanelHeight(Integer Rows, bool ToolbarVisible);

// A name for a file this window writes: the last part after any "/" or "\",
// without NUL, control characters, "/", "\" or the characters the other
// system's file names refuse; "." and ".." (and an empty result) give an
// empty name; cut to 200 characters.
WideString MailSafeAttachmentName(const WideString& FileName);

// Whether a file may be a program or a script (by its name, its content
// type or its first bytes): such a file is saved, never opened.
bool MailAttachmentIsProgram(const WideString& FileName, const AnsiString& ContentType, const AnsiString& Head);

struct TMailAttachmentRow {
  Integer PartIndex = 0;
  WideString FileName;
  Integer Kind = 0;
  Integer ImageIndex = 234;
  AnsiString ContentType;
};

class TMailAttachments {
public:
  explicit TMailAttachments(TMailsForm& AForm);
  ~TMailAttachments();
  TMailAttachments(const TMailAttachments&) = delete;
  TMailAttachments& operator=(const TMailAttachments&) = delete;

  TAction* actMessViewAttachment = nullptr;
  TAction* actOpenAttachment = nullptr;
  TAction* actMessSaveAttachment = nullptr;
  TAction* actMessSaveAllAttachments = nullptr;
  TAction* actDeleteAllAttachments = nullptr;
  TAction* actAutoHideAttachmentsList = nullptr;
  TAction* actShowAttachmentsList = nullptr;
  TSpTBXDock* DockAttachments = nullptr;
  TSpTBXToolbar* tbAttachments = nullptr;
  TSpTBXPopupMenu* pmAttachments = nullptr;

  // The rows of the list, by node index.
  std::vector<TMailAttachmentRow> Rows;
  // "Auto Show/Hide Attachments List" (on at start, not stored).
  bool AutoShowHide = true;

  // Fills the list from the preview's parsed message of the shown message
  // and sizes the panel; marks the stored message as having attachments
  // the first time a row shows it has.
  void FillAttachmentsList();
  void SizeAttachmentsPanel();

  void ViewAttachment();
  void OpenAttachment();
  void SaveAttachment();
  void SaveAllAttachments();
  void DeleteAllAttachments();

  // The private folder of the message (made when missing, with its trailing
  // '/'); empty when it cannot be made.
  AnsiString MessageFolder(Integer MessageId);
  // The image viewer for a written picture (a new viewer window by default).
  std::function<void(const WideString& File)> ShowImage;

private:
  void BuildControls();
  const TMailAttachmentRow* FocusedRow() const;
  TIdAttachment* PartOf(const TMailAttachmentRow& Row) const;
  void PaintRow(class TCanvas* Canvas, TVirtualNode* Node, const struct TRect& Cell);
  // Writes the part into the message's private folder; the path, empty on
  // failure.
  AnsiString WritePrivateCopy(const TMailAttachmentRow& Row, TIdAttachment& Part);
  void OpenFile(const AnsiString& Path, const TMailAttachmentRow& Row);

  TMailsForm& Form;
  AnsiString FRootFolder;
};
