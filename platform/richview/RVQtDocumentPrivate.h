// Private to the platform layer (this header includes Qt; the public headers
// of the pack do not): a document's item list laid into a QTextDocument, the
// form the rich-text views lay out, paint and edit. Each item becomes a run
// whose character format carries its kind, style number, tag and an identity
// of its own, so that neighbouring items never merge into one fragment;
// paragraphs become blocks carrying their paragraph style number; a line
// start within a paragraph is a line separator at the head of the item's
// run; pictures, bullets, hotspots, breaks, controls and list markers are
// object replacement characters; tables are Qt tables with the spans of their
// merged cells.
#pragma once

#include <QTextDocument>
#include <QTextFormat>

#include "platform/richview/RVData.h"

// The properties of the formats that carry the model.
enum TRVTextProperty {
  rvpItemKind = QTextFormat::UserProperty + 1,  // TRVItemKind
  rvpStyleNo,                                    // text style (text items)
  rvpParaNo,                                     // paragraph style (blocks)
  rvpTag,                                        // the item's tag
  rvpItemId,                                     // the item's identity
};

// The object type of the replacement characters of non-text items.
constexpr int RVObjectType = QTextFormat::UserObject + 83;

// The character format of a text style, from its entry.
QTextCharFormat RVCharFormat(const TFontInfo& Style);
// The block format of a paragraph style, from its entry.
QTextBlockFormat RVBlockFormat(const TParaInfo& Style);

// Empties Document and lays Data into it in the sheet's styles. Item
// identities count from 1 in walk order (cells included).
void RVFillTextDocument(const TCustomRVData& Data, const TRVStyle& Style, QTextDocument& Document);
