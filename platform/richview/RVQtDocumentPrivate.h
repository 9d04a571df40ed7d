// Private to the platform layer (this header includes Qt; the public headers
// of the pack do not): a document's item list laid into a QTextDocument, the
// form the rich-text views lay out, paint and edit, and read back from it.
//
// Each item becomes a run whose character format carries its kind, style
// number, tag and an identity of its own, so that neighbouring items never
// merge into one fragment (in a form for a read-only view, plain text runs
// take two shared identities in turn instead: RVAlternateRunIds);
// paragraphs become blocks carrying their paragraph style number; a line
// start within a paragraph is a line separator at the head of the item's
// run; pictures, bullets, hotspots, breaks, controls and list markers are
// object replacement characters; tables are Qt tables with the spans of
// their merged cells.
//
// While a view edits, the Qt document is the truth: what the user types,
// deletes, undoes or pastes is there. Reading it back gives an item list
// again: runs by identity and format, blocks as paragraphs, objects and
// tables by identity. What Qt cannot hold (a picture's graphic, a control, a
// table's and each cell's properties) stays in the binding, found by the
// identity in the format.
#pragma once

#include <QTextDocument>
#include <QTextFormat>

#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "platform/richview/RVData.h"
#include "platform/richview/RVTextDocument.h"

class TRVTableCellData;

// The properties of the formats that carry the model.
enum TRVTextProperty {
  rvpItemKind = QTextFormat::UserProperty + 1,  // TRVItemKind
  rvpStyleNo,                                    // text style (text items)
  rvpParaNo,                                     // paragraph style (blocks, tables)
  rvpTag,                                        // the item's tag
  rvpItemId,                                     // the item's identity (items, tables, cells)
  rvpRawText,      // the item's text where the shown text had to replace characters
  rvpAnsiText,     // the 8-bit text of an item in a non-Unicode form (bytes)
  rvpCheckpoint,   // the checkpoint's name (present only with a checkpoint)
  rvpCheckpointEvent,
  rvpPageBreak,    // the item starts a new page
  rvpCellId,       // a table cell's identity (cell formats)
};

// The object type of the replacement characters of non-text items.
constexpr int RVObjectType = QTextFormat::UserObject + 83;

// The character format of a text style, from its entry.
QTextCharFormat RVCharFormat(const TFontInfo& Style);
// The block format of a paragraph style, from its entry.
QTextBlockFormat RVBlockFormat(const TParaInfo& Style);

// What the Qt document of a list refers to by identity: the non-text items
// and the table cells of the list last laid or read, and those that left the
// document (deleted, or undone) and may come back through undo.
class TRVQtBinding {
public:
  TRVQtBinding();
  ~TRVQtBinding();
  TRVQtBinding(const TRVQtBinding&) = delete;
  TRVQtBinding& operator=(const TRVQtBinding&) = delete;

  int NewId() { return FNextId++; }
  // A non-text item by identity, or nullptr.
  TCustomRVItemInfo* Item(int Id) const;
  TRVTableCellData* Cell(int Id) const;
  // Every bound item by identity (in the list, or kept for undo).
  const std::map<int, TCustomRVItemInfo*>& Items() const noexcept { return FItems; }
  // Forgets every item and cell (a new fill).
  void Clear();
  // Keeps a list whose objects the document refers to (content inserted)
  // until the next read has taken them.
  void Adopt(std::unique_ptr<TCustomRVData> List) { FAdopted.push_back(std::move(List)); }
  void DropAdopted() { FAdopted.clear(); }
  // The least reach of the tables of automatic width the last fill laid as
  // frames (RVQtDocumentPrivate.cpp): laid on a wider page they would not
  // show as those tables; no limit without such tables.
  double FramedReach = std::numeric_limits<double>::infinity();
  // The narrowest page on which the pictures of the tables laid as frames
  // fit their cells (0: any).
  double FramedFloor = 0;
  int FramedTables = 0;  // laid as frames by the last fill

private:
  friend struct TRVQtFiller;
  friend struct TRVQtReader;
  int FNextId = 1;
  std::map<int, TCustomRVItemInfo*> FItems;  // in the list, or in FKept
  std::map<int, TRVTableCellData*> FCells;   // in the list, or in FKeptCells
  std::map<int, std::unique_ptr<TCustomRVItemInfo>> FKept;
  std::map<int, std::unique_ptr<TRVTableCellData>> FKeptCells;
  // Lists laid into documents of this binding (inserted content) that the
  // next read takes the objects from.
  std::vector<std::unique_ptr<TCustomRVData>> FAdopted;
};

// The two identities the plain text runs of a document filled under
// rvriAlternating take in turn (never a bound item's: those count from 1).
constexpr int RVAlternateRunIds[2] = {-1, -2};

// Empties Document and lays Data into it in the sheet's styles. Identities
// come from the binding; the binding refers to Data's items from now on, so
// Data must stay until it is read back.
//
// With Spans: they get where each item of Data and of its cells shows, in
// the order a read lists them; true when a read of the document would give
// Data's items back as they are, with those spans (the read can then be
// skipped). False without Spans.
// Under rvriAlternating (TRVRunIdentity) plain text runs share formats.
bool RVFillTextDocument(TCustomRVData& Data, const TRVStyle& Style, QTextDocument& Document,
                        TRVQtBinding& Binding, std::vector<TRVItemSpan>* Spans = nullptr,
                        TRVRunIdentity Identity = rvriPerItem);
// The same with a binding of its own, for a document that is only looked at.
void RVFillTextDocument(const TCustomRVData& Data, const TRVStyle& Style, QTextDocument& Document);

// Reads Document back into Out (emptied first). The pictures, controls and
// table properties of the list the binding refers to move into Out's items
// (an object the document holds twice gets a copy the second time); that
// list is spent afterwards and the binding refers to Out. Out keeps the
// list's rules: every block a paragraph in its block's style, every table
// a paragraph of its own, no empty text item sharing its line.
// Spans, when given, gets where each item of Out and of its cells shows.
void RVReadTextDocument(const QTextDocument& Document, TRVQtBinding& Binding, TCustomRVData& Out,
                        std::vector<TRVItemSpan>* Spans = nullptr);
// Reads a document (a copied part of one) into Out with copies of its
// objects, leaving the binding and its lists as they are.
void RVCopyTextDocument(const QTextDocument& Document, TRVQtBinding& Binding, TCustomRVData& Out);
// Lays Data into an empty Document with identities of Binding (the content
// to insert into Binding's document); Binding keeps Owner, the list that
// holds Data's objects, until the next read takes them.
void RVLayItems(TCustomRVData& Data, const TRVStyle& Style, QTextDocument& Document, TRVQtBinding& Binding,
                std::unique_ptr<TCustomRVData> Owner);

// The outline of RVQtDocumentOutline.h, of any laid-out document.
std::string RVOutlineQtDocument(const QTextDocument& Document);

#include "platform/richview/RVTextDocument.h"

struct TRVTextDocument::TImpl {
  std::unique_ptr<QTextDocument> Document = std::make_unique<QTextDocument>();
  QTextDocument& Doc() const noexcept { return *Document; }
  // Puts a new empty document in the old one's place, with its settings
  // (undo, default font and text option, margins, page size), and hands the
  // old one over: a long document is dropped where its freeing costs the
  // user nothing.
  std::unique_ptr<QTextDocument> Renew();
  TRVQtBinding Binding;
  const TRVStyle* Style = nullptr;
  TRVRunIdentity Identity = rvriPerItem;
  // The character format of a new run in a text style (a new identity).
  QTextCharFormat NewRunFormat(Integer StyleNo, const QString& Text = QString());
};
