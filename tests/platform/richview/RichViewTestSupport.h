// What the rich-text model's tests share: a control class that documents
// may contain (with a nested document in a binary property, as embedded
// notes have), random documents, and an item-by-item comparison.
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/richview/RVControls.h"
#include "platform/richview/RVDocument.h"

namespace rvtest {

// A control with one value of every kind, and a whole document of its own
// stored as RVF in a binary property framed by its own length.
class TTestNoteControl : public TComponent, public IRVStreamedControl {
  VX_CLASS(TTestNoteControl, TComponent)
  explicit TTestNoteControl(TComponent* AOwner);
  ~TTestNoteControl() override;

  Integer Width = 10, Height = 16;
  bool Flag = false;
  AnsiString Caption;
  WideString Title;
  AnsiString Blob;  // a plain binary property
  TRVStyle NoteStyle;
  TRVDocument Note;
  bool WasLoaded = false;

  void DefineRVProperties(TRVFiler& Filer) override;
  void RVLoaded() override { WasLoaded = true; }
};

// A control class nobody registers.
class TUnregisteredControl : public TComponent, public IRVStreamedControl {
  VX_CLASS(TUnregisteredControl, TComponent)
  explicit TUnregisteredControl(TComponent* AOwner) : TComponent(AOwner) {}
  Integer Value = 7;
  void DefineRVProperties(TRVFiler& Filer) override { Filer.DefineInteger("Value", Value); }
};

void RegisterTestControls();

// Small pictures of every native kind, made here.
AnsiString PngBytes(Integer W, Integer H, unsigned Seed);
AnsiString JpegBytes(Integer W, Integer H, unsigned Seed);
AnsiString GifBytes();

struct TRandomDocumentOptions {
  Integer MaxItems = 14;
  Integer MaxDepth = 2;  // tables in cells, controls with notes
  bool Controls = true;
};

// Fills Style and Document with random styles and items.
void RandomDocument(std::mt19937& Random, TRVStyle& Style, TRVDocument& Document,
                    const TRandomDocumentOptions& Options = {});

// Item by item, cells and control values included.
void ExpectSameData(const TCustomRVData& Expected, const TCustomRVData& Actual, const std::string& Where);
void ExpectSameStyles(const TRVStyle& Expected, const TRVStyle& Actual);

// Random documents of what RTF carries (see the generator), and the
// comparison of two lists by what RTF carries: styles by value, since their
// numbers and names differ between the sheets.
// No tab stops or up to four, ascending, each of the three alignments.
TRVTabInfos RandomTabs(std::mt19937& Random);
void RandomRtfDocument(std::mt19937& Random, TRVStyle& Style, TRVDocument& Document);
void ExpectSameRtfData(const TCustomRVData& Expected, const TRVStyle& ExpectedStyle, const TCustomRVData& Actual,
                       const TRVStyle& ActualStyle, const std::string& Where);

AnsiString SaveRVF(const TRVDocument& Document);
void LoadRVF(TRVDocument& Document, const AnsiString& Bytes);

// What a shell command writes to its standard output.
std::string RunCommand(const std::string& Command);

}  // namespace rvtest
