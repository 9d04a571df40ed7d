// The dialog that sets or changes a password ("Create or Change Password"):
// the existing password, the new one twice, and for a database the
// encryption method. The caller hands in the current password before
// showing it modally and reads the three boxes and the method after OK; OK
// itself refuses while the new passwords differ or the existing one does
// not match. Every box shows stars only.
#pragma once

#include <functional>

#include "controls/WinMagnetForm.h"

class TButton;
class TEdit;
class TGroupBox;
class TLabel;
class TMenuItem;
class TPopupMenu;
class TSpTBXButton;

class TPasswdChangeForm : public TWinMagnetForm {
  VX_CLASS(TPasswdChangeForm, TWinMagnetForm)
  explicit TPasswdChangeForm(TComponent* AOwner);
  ~TPasswdChangeForm() override;

  TLabel* HeaderLabel;
  // The name of what is protected (the caller's).
  TLabel* Label3;
  TGroupBox* plixGroupBox2;
  TLabel* Label1;
  TEdit* LuEdit1;
  TLabel* Label4;
  TLabel* Label5;
  TLabel* Label6;
  TEdit* LuEdit2;
  TLabel* Label7;
  TEdit* LuEdit3;
  TGroupBox* plixGroupBox1;
  // The encryption method: the chosen entry's caption and tag.
  TSpTBXButton* smEnc;
  TPopupMenu* pmEnc;
  TButton* LuButton1;
  TButton* LuButton2;
  TButton* LuButton3;

  // The password the existing box must match (empty: none is set).
  void SetCurrentPassword(const WideString& Value) { FCurrentPassword = Value; }
  // When set, decides whether the existing box holds the current password in
  // place of the text above (a caller that keeps only a hash of it).
  std::function<bool(const WideString& Existing)> CheckExisting;
  // The method shown at the menu's head ("Rijndael 128" until one is chosen).
  WideString EncryptionMethod() const;
  // Chooses the entry of that caption; false when there is none.
  bool ChooseEncryptionMethod(const WideString& Caption);
  // The vault's use: no method to choose, the password group made wide.
  void HideOptions();

  // OK: closes with mrOk unless the new passwords differ or the existing one
  // does not match, which shows the error and keeps the dialog open.
  void LuButton2Click(TObject* Sender);
  void LuButton1Click(TObject* Sender);
  // Opens the help at a topic; nothing without it.
  static inline std::function<void(const AnsiString& Topic)> ShowHelpTopic;

private:
  void EncryptionItemClick(TMenuItem* Item);
  WideString FCurrentPassword;
};

// The encryption methods of the menu, in its order, with their tags.
struct TEncryptionMethodEntry {
  const char16_t* Caption;
  Integer Tag;
};
inline constexpr TEncryptionMethodEntry EncryptionMethodEntries[] = {
    {u"Rijndael 128", 0}, {u"Rijndael 256", 1},   {u"Blowfish", 2},      {u"Twofish 128", 3},
    {u"Twofish 256", 4},  {u"Square", 6},         {u"DES Single 8", 7},  {u"DES Double 8", 8},
    {u"DES Double 16", 9}, {u"DES Triple 8", 10}, {u"DES Triple 16", 11}, {u"DES Triple 24", 12}};
