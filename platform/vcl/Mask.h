// The masked edit: an edit whose text follows an input mask.
#pragma once

#include "platform/vcl/StdCtrls.h"

class TCustomMaskEdit : public TCustomEdit {
  VX_CLASS(TCustomMaskEdit, TCustomEdit)
  explicit TCustomMaskEdit(TComponent* AOwner);
  ~TCustomMaskEdit() override;

  // The class library's mask: "0" a required digit, "9" an optional one,
  // "L"/"l" letters, "A"/"a" letters or digits, "C"/"c" any character,
  // ">"/"<" case, "\" a literal; after ";" whether literals are kept and the
  // blank character. An empty mask edits freely.
  const AnsiString& EditMask() const noexcept { return FEditMask; }
  void SetEditMask(const AnsiString& Value);
  // The text with the mask's literals and blanks as shown.
  WideString EditText() const;

protected:
  void CreateWindowHandle(const TCreateParams& Params) override;

private:
  void ApplyMask();
  AnsiString FEditMask;
};

class TMaskEdit : public TCustomMaskEdit {
  VX_CLASS(TMaskEdit, TCustomMaskEdit)
  using TCustomMaskEdit::TCustomMaskEdit;
};

// The platform's form of a class-library mask (empty for none).
AnsiString PlatformInputMask(const AnsiString& EditMask);
