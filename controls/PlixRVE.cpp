/*
 * A rich-text editor that is itself stored as a control inside a rich-text document.
 * DefineRVProperties serves loading and saving alike: it handles the bounds first, then the
 * editor's whole content as one length-prefixed block. The prefix lets the reader take exactly
 * this control's bytes.
 */
#include "controls/PlixRVE.h"

#include "controls/PlixRVAnnotate.h"
#include "platform/richview/RVFStream.h"
#include "platform/richview/RVStoredBytes.h"
#include "platform/rtl/Streams.h"

TPlixRVE::TPlixRVE(TComponent* AOwner) : TCustomRichViewEdit(AOwner) {
  SetStyle(&FOwnStyle);
  SetOptions({rvoAllowSelection, rvoScrollToEnd, rvoClientTextWidth, rvoShowCheckpoints, rvoShowPageBreaks,
              rvoTagsArePChars, rvoAutoCopyText, rvoAutoCopyUnicodeText, rvoAutoCopyRVF, rvoAutoCopyImage,
              rvoAutoCopyRTF, rvoFormatInvalidate, rvoDblClickSelectsWord, rvoRClickDeselects, rvoShowItemHints});
  Document().RVFOptions = {rvfoSavePicturesBody, rvfoSaveControlsBody, rvfoConvUnknownStylesToZero, rvfoSaveBinary,
                           rvfoSaveBack,         rvfoLoadBack,         rvfoSaveTextStyles,          rvfoSaveParaStyles,
                           rvfoSaveLayout,       rvfoLoadLayout};
  SetBounds(0, 0, 300, 200);
}

// FOwnStyle is a member, so it is destroyed before the base class destructor runs. The editor has
// to let go of it here, while it still exists.
TPlixRVE::~TPlixRVE() { SetStyle(nullptr); }

void TPlixRVE::DefineRVProperties(TRVFiler& Filer) {
  RVDefineControlBounds(Filer, *this);
  Filer.DefineBinaryProperty(
      "PlixRVDocument", [this](TStream& S) { ReadDocument(S); }, [this](TStream& S) { WriteDocument(S); });
}

void TPlixRVE::WriteDocument(TStream& Stream) {
  RVWriteLengthPrefixed(Stream, [this](TStream& Body) { SaveRVFToStream(Body, false); });
}

void TPlixRVE::ReadDocument(TStream& Stream) {
  const AnsiString bytes = RVReadLengthPrefixed(Stream);
  TMemoryStream m;
  if (!bytes.empty()) m.WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
  // Writing leaves the position at the end, and loading has to start at the first byte.
  m.SetPosition(0);
  LoadRVFFromStream(m);
}

void RVDefineControlBounds(TRVFiler& Filer, TControl& Control) {
  // The locals carry the current bounds out when saving. When reading they are applied in one
  // SetBounds call, not four separate moves.
  Integer left = Control.Left(), top = Control.Top(), width = Control.Width(), height = Control.Height();
  Filer.DefineInteger("Left", left);
  Filer.DefineInteger("Top", top);
  Filer.DefineInteger("Width", width);
  Filer.DefineInteger("Height", height);
  if (Filer.Reading()) Control.SetBounds(left, top, width, height);
}

void RegisterDocumentControls() { RegisterClasses({TPlixRVAnnotate::StaticClass(), TPlixRVE::StaticClass()}); }
