// The hidden holder form of HTML conversions: it carries the HTML viewer
// that parses a page for the importer, and a hidden rich-text editor with
// its own style sheet for conversions between stored forms. Never shown.
#pragma once

#include <memory>

#include "platform/richview/RVRtf.h"
#include "platform/richview/RVStyle.h"
#include "platform/vcl/Forms.h"

class THTMLViewer;
class TplixRichViewEdit;

class TRVPocketForm : public TForm {
  VX_CLASS(TRVPocketForm, TForm)
  explicit TRVPocketForm(TComponent* AOwner);
  ~TRVPocketForm() override;

  TplixRichViewEdit* prve = nullptr;
  TRVStyle prvs;
  // How prve reads RTF: mixed Unicode, styles added as needed.
  TRtfDocumentReader RtfReader;
  // Made in FormCreate.
  THTMLViewer* HtmlViewer = nullptr;

  void FormCreate(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormDestroy(TObject* Sender);
};

// The current holder form, or nullptr; cleared when that form closes.
extern TRVPocketForm* RVPocketForm;
