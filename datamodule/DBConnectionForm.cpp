/*
 * Asks for a remote database and carries the answers from one opening of the dialog to the next.
 * FormCreate fills the boxes from the settings section and FormClose writes them back, whatever
 * the modal result. The password goes through ProtectRememberedPassword and
 * UnprotectRememberedPassword, which share the key file and one stored layout, so a change to one
 * needs its counterpart in the other. btnConnectClick checks the boxes and sets the modal result;
 * it opens no connection itself.
 */
#include "datamodule/DBConnectionForm.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "controls/plixRegistry.h"
#include "controls/uluDynaMess.h"
#include "crypto/Base64.h"
#include "crypto/PXC_rijndael.h"
#include "crypto/PXC_sha1.h"
#include "crypto/SecureFill.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/WideStrings.h"
#include "platform/win/SecureRandom.h"

namespace {

// These sizes are part of the stored format: change one and passwords stored earlier no longer
// pass the tests in UnprotectRememberedPassword.
constexpr size_t KeyBytes = 16, BlockBytes = 16, TagBytes = 20;
// Marks a stored password enciphered by ProtectRememberedPassword.
const AnsiString ProtectedPrefix = "vx1:";

// The 32 key bytes (16 for the cipher, 16 for the tag) of the key file, made
// with 0600 when it does not exist; false when it can be neither read nor
// made.
bool ReadKey(const AnsiString& KeyFile, bool Make, Byte (&Key)[2 * KeyBytes]) {
  namespace fs = std::filesystem;
  {
    // A file of fewer than 32 bytes fails the read and counts as no key; of a longer one only the
    // first 32 bytes are used. The braces close this stream before the file is written further
    // down.
    std::ifstream in(KeyFile, std::ios::binary);
    if (in && in.read(reinterpret_cast<char*>(Key), sizeof Key) && in.gcount() == sizeof Key) return true;
  }
  std::error_code error;
  // A file that exists but gave no key is left alone, since a new key over it would make the
  // passwords stored under the old one undecipherable. Reading a password passes Make as false and
  // so creates no file.
  if (!Make || fs::exists(KeyFile, error)) return false;
  if (!SecureRandomBytes(Key, sizeof Key)) return false;
  // The file is made empty and closed to all but the user before the key
  // goes in.
  { std::ofstream create(KeyFile, std::ios::binary); if (!create) return false; }
  // The replace option drops the bits that the umask left for group and others. A failure arrives
  // in the error code, not as an exception, and ends the function before the key is written.
  fs::permissions(KeyFile, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, error);
  if (error) return false;
  std::ofstream out(KeyFile, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(Key), sizeof Key);
  return static_cast<bool>(out);
}

// HMAC-SHA1 of Data under the tag half of the key.
AnsiString Tag(const Byte* Key, const AnsiString& Data) {
  // HMAC wants the key filled up with zeros to the 64-byte block of SHA-1: here 16 key bytes and
  // 48 zeros. Key must already point at the tag half, as both callers pass it.
  Byte pad[64] = {};
  std::memcpy(pad, Key, KeyBytes);
  TZeroOnExit wipe(pad, sizeof pad);
  Byte inner[TagBytes], outer[TagBytes];
  Byte block[64];
  for (size_t i = 0; i < 64; ++i) block[i] = static_cast<Byte>(pad[i] ^ 0x36);
  TPXC_sha1 hash;
  hash.Init();
  hash.Update(block, 64);
  hash.Update(Data.data(), static_cast<Cardinal>(Data.size()));
  hash.Final(inner);
  // The second pass hashes the key block, masked differently, followed by the first digest. Init
  // starts the same hash object afresh, so nothing of the first pass carries over.
  for (size_t i = 0; i < 64; ++i) block[i] = static_cast<Byte>(pad[i] ^ 0x5C);
  hash.Init();
  hash.Update(block, 64);
  hash.Update(inner, TagBytes);
  hash.Final(outer);
  // The length is given because a digest may contain zero bytes, at which a plain C string would
  // end.
  return AnsiString(reinterpret_cast<const char*>(outer), TagBytes);
}

// Both directions set up the cipher here, so they agree on key layout, initialisation vector and
// mode. Only the first 16 bytes of the buffer carry the key; the rest stay zero, and altering them
// could change the result for stored values.
void InitCipher(TPXC_rijndael& Cipher, const Byte* Key, const AnsiString& Iv) {
  Byte keyBuffer[32] = {};
  TZeroOnExit wipe(keyBuffer, sizeof keyBuffer);
  std::memcpy(keyBuffer, Key, KeyBytes);
  Cipher.Init(keyBuffer, sizeof keyBuffer, 128, Iv.data(), static_cast<Cardinal>(Iv.size()));
  Cipher.SetCipherMode(cmCBC);
}

// Gathers the differences of all bytes and does not stop at the first, so the time taken does not
// tell how much of a tag matched.
bool SameBytes(const AnsiString& A, const AnsiString& B) {
  if (A.size() != B.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < A.size(); ++i) diff |= static_cast<unsigned char>(A[i] ^ B[i]);
  return diff == 0;
}

// Host or name first in the list, once; at most MaxRemembered entries.
void Remember(TComboBox& Box, const WideString& Text) {
  TWideStrings& items = *Box.Items();
  // Runs from the end because a deletion moves the later entries down, which would make an upward
  // loop skip one.
  for (Integer i = items.Count() - 1; i >= 0; --i)
    if (items.Strings(i) == Text) items.Delete(i);
  // With 20 entries and a new text the list grows to 21 and the oldest falls off the end; a text
  // already listed merely moves to the front.
  items.Insert(0, Text);
  while (items.Count() > TDBConnectionForm::MaxRemembered) items.Delete(items.Count() - 1);
  Box.SetText(Text);
}

// Sits 3 pixels below the Top it shares with its box, so that the caption lines up with the text
// in the box. The form owns the label and frees it.
TLabel* NewLabel(TDBConnectionForm* Form, Integer Top, const WideString& Caption) {
  auto* label = new TLabel(Form);
  label->SetParent(Form);
  label->SetBounds(16, Top + 3, 110, 17);
  label->SetCaption(Caption);
  return label;
}

// One template serves edit and combo boxes, which share the left edge and height and differ in
// width.
template <class TBox>
TBox* NewBox(TDBConnectionForm* Form, Integer Top, Integer Width, Integer TabOrder) {
  auto* box = new TBox(Form);
  box->SetParent(Form);
  box->SetBounds(130, Top, Width, 23);
  box->SetTabOrder(TabOrder);
  return box;
}

TButton* NewButton(TDBConnectionForm* Form, Integer Left, const WideString& Caption, Integer TabOrder) {
  auto* button = new TButton(Form);
  button->SetParent(Form);
  button->SetBounds(Left, 222, 84, 26);
  button->SetCaption(Caption);
  button->SetTabOrder(TabOrder);
  return button;
}

}  // namespace

// The stored text is the prefix and then, in Base64, the vector (16 bytes), the enciphered text
// and the tag (20 bytes). A password of 6 bytes is padded by 10 to one block, which gives 16 + 16
// + 20 = 52 bytes before Base64.
AnsiString ProtectRememberedPassword(const WideString& Password, const AnsiString& KeyFile) {
  if (Password.empty()) return AnsiString();
  Byte key[2 * KeyBytes];
  TZeroOnExit wipeKey(key, sizeof key);
  if (!ReadKey(KeyFile, true, key)) throw Exception("Cannot read or make the password key file " + KeyFile);
  AnsiString plain = UTF8Encode(Password);
  TZeroOnExit wipePlain(plain.data(), plain.size());
  // PKCS #7 padding, so that any text (zero bytes included) comes back whole.
  const size_t pad = BlockBytes - plain.size() % BlockBytes;
  // Padding is added even to a text that fills its blocks: 16 bytes get 16 more, each of value 16.
  // The last byte therefore always holds the count to take off.
  plain.append(pad, static_cast<char>(pad));
  AnsiString iv(BlockBytes, '\0');
  // A fresh vector for each call makes the same password give a different stored text every time.
  if (!SecureRandomBytes(iv.data(), iv.size())) throw Exception("No random numbers for the password");
  TPXC_rijndael cipher;
  InitCipher(cipher, key, iv);
  AnsiString enciphered(plain.size(), '\0');
  cipher.Encrypt(plain.data(), enciphered.data(), static_cast<Cardinal>(plain.size()));
  // The tag covers the vector as well as the enciphered text, so a change to either is noticed
  // before anything is deciphered.
  const AnsiString body = iv + enciphered;
  return ProtectedPrefix + Base64EncodeStr(body + Tag(key + KeyBytes, body));
}

// Undoes the steps of ProtectRememberedPassword in reverse. Each test that fails returns the
// stored text itself, so a caller cannot tell from the result whether it was deciphered.
WideString UnprotectRememberedPassword(const AnsiString& Stored, const AnsiString& KeyFile) {
  const WideString unchanged = UTF8Decode(Stored);
  if (Stored.compare(0, ProtectedPrefix.size(), ProtectedPrefix) != 0) return unchanged;
  Byte key[2 * KeyBytes];
  TZeroOnExit wipeKey(key, sizeof key);
  if (!ReadKey(KeyFile, false, key)) return unchanged;
  const AnsiString data = Base64DecodeStr(Stored.substr(ProtectedPrefix.size()));
  // The least is vector, one block and tag, 52 bytes. A length of 60 is refused too, as 60 - 20 =
  // 40 is no multiple of 16. The substr calls below rely on this test.
  if (data.size() < BlockBytes * 2 + TagBytes || (data.size() - TagBytes) % BlockBytes != 0) return unchanged;
  const AnsiString body = data.substr(0, data.size() - TagBytes);
  if (!SameBytes(Tag(key + KeyBytes, body), data.substr(body.size()))) return unchanged;
  TPXC_rijndael cipher;
  InitCipher(cipher, key, body.substr(0, BlockBytes));
  AnsiString plain = body.substr(BlockBytes);
  TZeroOnExit wipePlain(plain.data(), plain.size());
  cipher.Decrypt(plain.data(), plain.data(), static_cast<Cardinal>(plain.size()));
  // The length test left at least one block, so there is a last byte to read. A count of 10 in a
  // block of 16 leaves 6 bytes of password; 0 or more than 16 cannot come from the padding.
  const size_t pad = static_cast<unsigned char>(plain.back());
  if (pad == 0 || pad > BlockBytes || pad > plain.size()) return unchanged;
  return UTF8Decode(plain.substr(0, plain.size() - pad));
}

// The values set here are the defaults that stand when the settings hold none. Tab order follows
// use and not position: Help is leftmost but comes last, after Connect and Cancel.
TDBConnectionForm::TDBConnectionForm(TComponent* AOwner, const AnsiString& SettingsFile)
    : TWinMagnetForm(AOwner), FSettingsFile(SettingsFile) {
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetCaption(u"Open Remote Database");
  SetClientWidth(380);
  SetClientHeight(262);

  lblHost = NewLabel(this, 16, u"&Host:");
  cbHosts = NewBox<TComboBox>(this, 16, 234, 0);
  cbHosts->SetText(u"127.0.0.1");
  lblPort = NewLabel(this, 46, u"&Port:");
  edPort = NewBox<TEdit>(this, 46, 80, 1);
  edPort->SetText(u"3306");
  lblUsername = NewLabel(this, 76, u"&User name:");
  edUsername = NewBox<TEdit>(this, 76, 234, 2);
  edUsername->SetText(u"root");
  lblPassword = NewLabel(this, 106, u"Pass&word:");
  edPassword = NewBox<TEdit>(this, 106, 234, 3);
  edPassword->SetPasswordChar(u'*');
  lblDatabaseName = NewLabel(this, 136, u"&Database name:");
  cbDatabaseNames = NewBox<TComboBox>(this, 136, 234, 4);
  cbUseCompression = new TCheckBox(this);
  cbUseCompression->SetParent(this);
  cbUseCompression->SetBounds(130, 170, 200, 21);
  cbUseCompression->SetCaption(u"Use Compression");
  cbUseCompression->SetChecked(true);
  cbUseCompression->SetTabOrder(5);

  btnHelp = NewButton(this, 16, u"&Help", 8);
  btnConnect = NewButton(this, 188, u"Co&nnect", 6);
  btnConnect->SetDefault(true);
  btnCancel = NewButton(this, 280, u"&Cancel", 7);
  btnCancel->SetCancel(true);

  btnConnect->OnClick = [this](TObject* Sender) { btnConnectClick(Sender); };
  btnCancel->OnClick = [this](TObject* Sender) { btnCancelClick(Sender); };
  btnHelp->OnClick = [this](TObject* Sender) { btnHelpClick(Sender); };
  OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
  OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
  Loaded();
}

// ExtractFilePath keeps the closing separator, so the file name can be appended directly.
AnsiString TDBConnectionForm::PasswordKeyFile() const { return ExtractFilePath(FSettingsFile) + "RemotePassword.key"; }

Integer TDBConnectionForm::PortNumber() const { return StrToIntDef(UTF8Encode(Trim(edPort->Text())), 3306); }

void TDBConnectionForm::FormCreate(TObject*) {
  TplixRegistry settings(FSettingsFile);
  // Opens without creating: on a first run there is no section, and the constructor's values
  // remain.
  if (!settings.OpenKey("DBConnectionForm", false)) return;
  if (WindowState() != wsMaximized) {
    if (settings.ValueExists("Top")) SetTop(settings.ReadInteger("Top"));
    if (settings.ValueExists("Left")) SetLeft(settings.ReadInteger("Left"));
  }
  // Entries lie under numbered names, such as "Hosts.item.0", with their count beside them. The
  // box text is stored apart, as it may be something typed that is not in the list.
  auto readList = [&](TComboBox& Box, const AnsiString& Name, bool Capped) {
    Integer count = settings.ReadInteger(Name + ".itemcount");
    if (Capped && count > MaxRemembered) count = MaxRemembered;
    for (Integer i = 0; i < count; ++i) Box.Items()->Add(UTF8Decode(settings.ReadString(Name + ".item." + IntToStr(i))));
    if (settings.ValueExists(Name + ".text")) Box.SetText(UTF8Decode(settings.ReadString(Name + ".text")));
  };
  readList(*cbHosts, "Hosts", false);
  readList(*cbDatabaseNames, "DatabaseNames", true);
  if (settings.ValueExists("Port.text")) edPort->SetText(UTF8Decode(settings.ReadString("Port.text")));
  if (settings.ValueExists("Password.text"))
    edPassword->SetText(UnprotectRememberedPassword(settings.ReadString("Password.text"), PasswordKeyFile()));
  if (settings.ValueExists("Username.text")) edUsername->SetText(UTF8Decode(settings.ReadString("Username.text")));
  if (settings.ValueExists("UseCompression")) cbUseCompression->SetChecked(settings.ReadBool("UseCompression"));
  settings.CloseKey();
}

void TDBConnectionForm::FormClose(TObject*, TCloseAction&) {
  TplixRegistry settings(FSettingsFile);
  if (!settings.OpenKey("DBConnectionForm", true)) return;
  if (WindowState() != wsMaximized) {
    settings.WriteInteger("Top", Top());
    settings.WriteInteger("Left", Left());
    settings.WriteBool("Maximized", false);
  }
  auto writeList = [&](TComboBox& Box, const AnsiString& Name) {
    // Limits what is stored to 20 entries, even if the box holds more.
    const Integer count = std::min<Integer>(Box.Items()->Count(), MaxRemembered);
    settings.WriteInteger(Name + ".itemcount", count);
    for (Integer i = count - 1; i >= 0; --i)
      settings.WriteString(Name + ".item." + IntToStr(i), UTF8Encode(Box.Items()->Strings(i)));
    settings.WriteString(Name + ".text", UTF8Encode(Box.Text()));
  };
  writeList(*cbHosts, "Hosts");
  writeList(*cbDatabaseNames, "DatabaseNames");
  settings.WriteString("Port.text", UTF8Encode(edPort->Text()));
  settings.WriteString("Username.text", UTF8Encode(edUsername->Text()));
  try {
    // The exception leaves before WriteString runs, so the handler has to overwrite whatever
    // password an earlier save left.
    settings.WriteString("Password.text", ProtectRememberedPassword(edPassword->Text(), PasswordKeyFile()));
  } catch (const Exception&) {
    // Without a key file the password is not remembered, never kept in
    // the clear.
    settings.WriteString("Password.text", "");
  }
  settings.WriteBool("UseCompression", cbUseCompression->Checked());
  settings.CloseKey();
  settings.Close();
}

// Returning without a modal result keeps the dialog open with the focus on the box to fill. Trim
// serves the test only; the text is remembered as typed.
void TDBConnectionForm::btnConnectClick(TObject*) {
  if (Trim(cbHosts->Text()).empty()) {
    ShowMessageBox(mkError, u"Please enter the Host address where the database is located.", "");
    cbHosts->SetFocus();
    return;
  }
  if (Trim(cbDatabaseNames->Text()).empty()) {
    ShowMessageBox(mkError, u"Please enter the name of the database you want to connect to.", "");
    cbDatabaseNames->SetFocus();
    return;
  }
  // Comes before the modal result, so that the lists are already in their new order when FormClose
  // saves them.
  Remember(*cbHosts, cbHosts->Text());
  Remember(*cbDatabaseNames, cbDatabaseNames->Text());
  SetModalResult(mrOk);
}

void TDBConnectionForm::btnCancelClick(TObject*) { SetModalResult(mrCancel); }

void TDBConnectionForm::btnHelpClick(TObject*) {
  if (ShowHelpTopic) ShowHelpTopic(AnsiString());
}
