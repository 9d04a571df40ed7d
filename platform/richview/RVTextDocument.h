// The laid-out form of a document: its item list laid into the text document
// that the rich-text views lay out, paint and edit, and read back from it.
// While a view edits, this form is the truth; reading it gives the item list
// again, its pictures, controls and table properties carried over by item
// identity.
//
// The edits here are the ones the views make at the caret, each one undo
// step: they serve the views and let code without the platform's toolkit
// (tests among it) edit the laid-out form as a user would.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/richview/RVData.h"
#include "platform/richview/RVStyle.h"

// Where an item read back shows in the document: its list, its index there,
// and the positions of its content (after the line separator that heads a
// new line); a table from its frame's start to its end.
struct TRVItemSpan {
  TCustomRVData* Data;
  Integer ItemNo;
  int From, To;
};

// How the text runs of a filled form are told apart. Per item, each run
// has an identity of its own, so that edits never join two items into one.
// Alternating, for a form nobody edits (a read-only view): the runs that
// carry nothing of their own take two identities in turn and share their
// formats, which makes a long document's fill several times cheaper; read
// back unedited, both give the same items.
enum TRVRunIdentity { rvriPerItem, rvriAlternating };

class TRVTextDocument {
public:
  TRVTextDocument();
  ~TRVTextDocument();
  TRVTextDocument(const TRVTextDocument&) = delete;
  TRVTextDocument& operator=(const TRVTextDocument&) = delete;

  // Lays Data out in the sheet's styles (no undo step; the undo history is
  // emptied). Data's objects are referred to until the next Read, and the
  // sheet must live as long as this form uses it.
  // With Spans: where each item shows, and true when reading the form back
  // now would give Data's items as they are (RVQtDocumentPrivate.h).
  bool Fill(TCustomRVData& Data, const TRVStyle& Style, std::vector<TRVItemSpan>* Spans = nullptr,
            TRVRunIdentity Identity = rvriPerItem);
  // The identities of the last Fill.
  TRVRunIdentity RunIdentity() const;
  // Whether a Fill with alternating identities lays a layout table (one
  // column; no border, spacing, padding, picture or colour of the table's
  // own; a width given) as one frame per cell, which the text document lays
  // out once per cell and a screen at a time like plain paragraphs, where it
  // lays a table's cells out twice and whole (RVQtDocumentPrivate.cpp). On;
  // off to compare both layouts.
  static bool FramedColumns;
  // Reads the items back into Out (emptied first). The objects of the list
  // last filled or read move into Out; that list is spent afterwards.
  // Spans, when given, gets where each item of Out and of its cells shows.
  void Read(TCustomRVData& Out, std::vector<TRVItemSpan>* Spans = nullptr);
  // Whether an edit, undo or redo changed the form since the last Fill.
  bool Modified() const;

  // Positions count characters of the whole form: a paragraph end, a line
  // break and an object are one each; a table has a position at the start
  // of each cell.
  Integer CharacterCount() const;
  // Inserts text in a text style (a run of its own).
  void InsertText(Integer Pos, const WideString& Text, Integer StyleNo);
  // Ends the paragraph at Pos; the new paragraph has the same style.
  void InsertParagraph(Integer Pos);
  // A new line of the same paragraph.
  void InsertLineBreak(Integer Pos);
  void Remove(Integer From, Integer To);
  // Gives the text between From and To the text style; objects stay.
  void ApplyTextStyle(Integer From, Integer To, Integer StyleNo);
  // Gives the paragraphs touching From..To the paragraph style.
  void ApplyParaStyle(Integer From, Integer To, Integer ParaNo);
  bool CanUndo() const;
  bool CanRedo() const;
  void Undo();
  void Redo();
  // The outline of RVQtDocumentOutline.h, of this form as it is now.
  std::string Outline() const;

  struct TImpl;
  TImpl& Impl() const noexcept { return *FImpl; }

private:
  std::unique_ptr<TImpl> FImpl;
};
