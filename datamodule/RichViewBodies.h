// The stored body of rich text as every writer and reader of the program
// shares it: the settings of the data module's one XML component, the
// binding of that component to one document for one operation, and the
// conversions of a body between the bytes the component writes and the
// wide text of the note fields.
#pragma once

#include "platform/rtl/Types.h"

class TRichViewXML;
class TRVDocument;

// Puts the stored-body settings on a component: root "rvxml", styles with
// their names, the background, no print settings, pictures inside, styles
// replaced on loading and merged on inserting, matched by their properties,
// tags read, and the defaults for missing attributes.
void RVStoredBodySettings(TRichViewXML& Xml);

// Binds the component to a document for the lifetime of the binding; the
// component refers to no document once it ends, whatever was raised.
class TRichViewXMLBinding {
public:
  TRichViewXMLBinding(TRichViewXML& Xml, TRVDocument& Document);
  ~TRichViewXMLBinding();
  TRichViewXMLBinding(const TRichViewXMLBinding&) = delete;
  TRichViewXMLBinding& operator=(const TRichViewXMLBinding&) = delete;

private:
  TRichViewXML& FXml;
};

// A body as the component wrote it (UTF-8 bytes) as the wide text a note
// field stores: decoded, so that every character survives in the field.
WideString StoredBodyToWideText(const AnsiString& Body);
// Whether a body read as wide text is one stored the old way: every unit a
// byte widened, under a declaration that names an 8-bit encoding. Such a
// body is read as its bytes, so that the declaration decodes it.
bool IsWidenedEightBitBody(const WideString& Text);
