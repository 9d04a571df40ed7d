// HTML for rich-text documents: two writers over one walk of the items, plain
// HTML (font elements and attributes) and HTML with style sheets (the more
// accurate one: every text and paragraph style becomes a CSS rule, or inline
// style attributes).
//
// Pictures the writer saves itself go into the folder of the written file,
// under names made from a prefix and a number: a bare file name that cannot
// leave the folder, and never the name of another picture of the same export
// (nor of an existing file, unless existing files may be overwritten).
#pragma once

#include <functional>
#include <set>

#include "platform/richview/RVDocument.h"

enum TRVHtmlFlavour : Byte { rvhfPlain, rvhfStyleSheets };

enum TRVSaveHTMLOption : Byte {
  rvsoOverrideImages,           // existing picture files are overwritten
  rvsoNoHypertextImageBorders,  // linked pictures get border 0
  rvsoImageSizes,               // width and height of pictures written
  rvsoUseCheckpointsNames,      // checkpoints by their names, else numbered
  rvsoMiddleOnly,               // the body's content only: no head and tail
  rvsoInlineCSS,                // style attributes instead of a style sheet
  rvsoUTF8,                     // UTF-8 text; else ASCII with character references
  rvsoUseItemImageFileNames     // pictures with a stored file name refer to it
};
using TRVSaveHTMLOptions = TSet<TRVSaveHTMLOption>;

class THtmlDocumentWriter {
public:
  TRVHtmlFlavour Flavour = rvhfStyleSheets;
  TRVSaveHTMLOptions Options;
  WideString Title;
  // The start of the names of picture files the writer saves itself.
  AnsiString ImagesPrefix = "img";

  // HTML text to add inside the head (meta elements and the like).
  std::function<void(AnsiString& Head)> OnWriteHead;
  // Each picture and hot picture: set Handled and Source to save the picture
  // yourself (into Folder, the export folder with a trailing delimiter, empty
  // when no file is written); an empty Source with Handled leaves it out.
  std::function<void(const TCustomRVItemInfo& Item, const AnsiString& Folder, WideString& Source, bool& Handled)>
      OnSavePicture;
  // Each bullet and hotspot, which have no HTML form of their own: the source
  // of a picture for it (drawn on Background), or empty to leave it out.
  std::function<void(const TCustomRVItemInfo& Item, TRVColor Background, const AnsiString& Folder, WideString& Source)>
      OnSaveBullet;
  // The target of each hyperlink (hypertext runs, hot pictures); it starts as
  // the item's tag.
  std::function<void(const TCustomRVItemInfo& Item, WideString& Target)> OnWriteHyperlink;

  // The document as HTML bytes. Pictures are saved next to FileName; with no
  // file name, only pictures that refer to a stored name or that the event
  // saves are written.
  AnsiString Write(const TRVDocument& Document, const AnsiString& FileName = AnsiString()) const;
  AnsiString WriteData(const TCustomRVData& Data, const TRVStyle& Style, TRVColor Background,
                       const AnsiString& FileName = AnsiString()) const;
  // Writes the page to FileName (and its pictures beside it). Raises
  // EWriteError or EFCreateError when a file cannot be written.
  void SaveToFile(const TRVDocument& Document, const AnsiString& FileName) const;
};

// A bare, new picture file name for an export into Folder: the name part of
// Wanted (folders dropped, characters that file names cannot hold removed,
// "image" when nothing is left), made unique among Used (and among the
// folder's existing files unless Overwrite) by a number before the
// extension. The name is added to Used.
AnsiString RVHtmlPictureFileName(const AnsiString& Folder, const AnsiString& Wanted, std::set<AnsiString>& Used,
                                 bool Overwrite);

// "#RRGGBB" of a colour value (system colours resolved).
AnsiString RVHtmlColor(TRVColor Color);
