/*
 * Evaluates a typed expression and shows either its value or an error text. A change in the source
 * edit leads to Calculate, which runs the parser and then sets the result edit's text together
 * with its tag; the tag tells the put-back command whether the text is a real value. The Insert
 * menu is built from the parser's own function table and appends entries to the source edit.
 * ShowQuickCalcForm keeps one window through the global QuickCalcForm, which both closing and
 * destruction clear so that the next call makes a new one.
 */
#include "tools/dialogs/uQuickCalc.h"

#include <exception>
#include <utility>

#include "controls/FormPlace.h"
#include "controls/PlixControls.h"
#include "controls/PlixEdit.h"
#include "controls/plixRegistry.h"
#include "platform/parseexpr/ExpressionParser.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace {
constexpr const char* CalcSettingsSection = "QuickCalcForm";
}  // namespace

TQuickCalcForm* QuickCalcForm = nullptr;

// The parser is made in the initializer list, so it exists before any handler that could call
// Calculate is attached.
TQuickCalcForm::TQuickCalcForm(TComponent* AOwner, const TAppFolders& Folders)
    : TWinMagnetForm(AOwner), FFolders(Folders), FParser(std::make_unique<TExpressionParser>()) {
  SetCaption(u"Expression Calculator");
  SetFormStyle(fsStayOnTop);
  SetPosition(poDefaultPosOnly);
  SetClientWidth(487);
  SetClientHeight(150);
  Font()->SetName(u"Segoe UI");

  grpExpression = Place<TplixGroupBox>(this, this, 6, 4, 475, 78);
  grpExpression->SetCaption(u" &Expression ");
  edSource = Place<TplixEdit>(grpExpression, this, 10, 20, 455, 23);
  // Its box and caption take 152 pixels, up to the Help button.
  cbImmediate = Place<TplixCheckBox>(grpExpression, this, 10, 50, 154, 19);
  cbImmediate->SetCaption(u"I&mmediate calculation");
  cbImmediate->SetChecked(true);
  btnHelp = Place<TplixButton>(grpExpression, this, 165, 48, 70, 24);
  btnHelp->SetCaption(u"&Help");
  btnInsert = Place<TplixButton>(grpExpression, this, 240, 48, 70, 24);
  btnInsert->SetCaption(u"&Insert");
  btnInsert->SetDropDownArrow(true);
  btnClear = Place<TplixButton>(grpExpression, this, 315, 48, 70, 24);
  btnClear->SetCaption(u"Clea&r");
  btnCalculate = Place<TplixButton>(grpExpression, this, 390, 48, 75, 24);
  btnCalculate->SetCaption(u"Ca&lculate");
  // Enter presses this button, which gives a result from the keyboard when immediate calculation
  // is switched off.
  btnCalculate->SetDefault(true);

  grpResult = Place<TplixGroupBox>(this, this, 6, 88, 475, 56);
  grpResult->SetCaption(u" &Result ");
  edResult = Place<TplixEdit>(grpResult, this, 10, 22, 305, 23);
  edResult->SetReadOnly(true);
  btnPut = Place<TplixButton>(grpResult, this, 320, 21, 70, 24);
  btnPut->SetCaption(u"&Put");
  btnPut->SetHint(u"Put Result into Expression");
  btnPut->SetShowHint(true);
  btnCopy = Place<TplixButton>(grpResult, this, 395, 21, 70, 24);
  btnCopy->SetCaption(u"&Copy");
  btnCopy->SetHint(u"Copy result to clipboard");
  btnCopy->SetShowHint(true);

  pmInsert = new TSpTBXPopupMenu(this);
  lblFunctions = new TSpTBXLabelItem(this);
  lblFunctions->SetCaption(u"Functions:");
  pmInsert->Items()->Add(lblFunctions);
  // FormCreate: one entry per function of the evaluator.
  for (const TExpressionFunction& function : TExpressionParser::Functions()) {
    auto* item = new TSpTBXItem(this);
    item->SetCaption(FunctionEntry(function.Name, function.ArgCount));
    item->OnClick = [this](TObject* Sender) { slFunctionsClick(Sender); };
    pmInsert->Items()->Add(item);
    slFunctions.push_back(item);
  }
  pmInsert->Items()->Add(new TSpTBXSeparatorItem(this));
  mnuLastResult = new TSpTBXItem(this);
  mnuLastResult->SetCaption(u"Last Result");
  // Same handler as the Put button, so the menu entry also ignores an error text.
  mnuLastResult->OnClick = [this](TObject* Sender) { btnPutClick(Sender); };
  pmInsert->Items()->Add(mnuLastResult);
  mnuCancel = new TSpTBXItem(this);
  // Has no click handler: choosing it just closes the menu.
  mnuCancel->SetCaption(u"Cancel");
  pmInsert->Items()->Add(mnuCancel);
  btnInsert->SetDropDownMenu(pmInsert);

  edSource->HintText = u"Enter an expression, eg:     ( 1 + sqrt(5)) / 2";
  edSource->Decorate = true;
  edSource->OnChange = [this](TObject* Sender) { edSourceChange(Sender); };
  btnCalculate->OnClick = [this](TObject*) { Calculate(); };
  btnClear->OnClick = [this](TObject* Sender) { btnClearClick(Sender); };
  btnPut->OnClick = [this](TObject* Sender) { btnPutClick(Sender); };
  btnCopy->OnClick = [this](TObject* Sender) { btnCopyClick(Sender); };
  // ShowHelpTopic is assigned after construction, so it is tested at each click; while it is empty
  // the button does nothing.
  btnHelp->OnClick = [this](TObject*) {
    if (ShowHelpTopic) ShowHelpTopic("Expression Calculator");
  };
  // Saves while the window still has its place, and leaves the query's flag alone, so saving never
  // stops the close.
  OnCloseQuery = [this](TObject*, bool&) { SaveSettings(); };
  // caFree destroys the form after closing. The global is cleared now so that no caller gets a
  // window that is about to go.
  OnClose = [this](TObject*, TCloseAction& Action) {
    Action = caFree;
    if (QuickCalcForm == this) QuickCalcForm = nullptr;
  };
  Loaded();
  // Nothing has been calculated yet, so the tag starts as invalid and Put does nothing in a fresh
  // window.
  edResult->SetTag(ResultInvalid);
  LoadSettings();
}

// Covers a form destroyed without being closed, for instance by its owner. The comparison matters
// because a form made directly through the constructor need not be the one the global points to.
TQuickCalcForm::~TQuickCalcForm() {
  if (QuickCalcForm == this) QuickCalcForm = nullptr;
}

WideString TQuickCalcForm::FunctionEntry(const char* Name, Integer ArgCount) {
  WideString entry = UTF8Decode(Name);
  // Three arguments give "(,,)", one gives "()", and none gives the bare name. The test for more
  // than zero also keeps ArgCount - 1 from turning negative and becoming a huge length in the
  // cast.
  if (ArgCount > 0) entry += u"(" + WideString(static_cast<std::size_t>(ArgCount - 1), u',') + u")";
  return entry;
}

void TQuickCalcForm::Calculate() {
  WideString result;
  // Starts as invalid and becomes valid only after AsString has returned, so an exception at any
  // step leaves the error tag in place.
  Integer tag = ResultInvalid;
  try {
    // The parser reads the text as ANSI; a character it cannot hold is no
    // part of any expression and fails as a syntax error there.
    FParser->ClearExpressions();
    // The old expressions were cleared just before, so repeated calculation while typing does not
    // pile them up in the parser.
    const Integer index = FParser->AddExpression(UTF8Encode(edSource->Text()));
    result = UTF8Decode(FParser->AsString(index));
    tag = ResultValid;
  } catch (const EZeroDivide& e) {
    result = UTF8Decode(e.Message());
  } catch (const EInvalidOp& e) {
    result = UTF8Decode(e.Message());
  } catch (const EParserError& e) {
    result = UTF8Decode(e.Message());
  } catch (const std::exception&) {
    result = u"Unable to calculate.";
  }
  // Text and tag are set together on every path, so the tag describes the text being shown.
  edResult->SetText(result);
  edResult->SetTag(tag);
}

void TQuickCalcForm::edSourceChange(TObject*) {
  if (cbImmediate->Checked()) Calculate();
}

void TQuickCalcForm::btnClearClick(TObject*) { edSource->SetText(WideString()); }

void TQuickCalcForm::btnPutClick(TObject*) {
  // An error text is never put back into the expression.
  if (edResult->Tag() != ResultValid) return;
  edSource->SetText(edResult->Text());
}

void TQuickCalcForm::btnCopyClick(TObject*) { Clipboard()->SetAsText(edResult->Text()); }

void TQuickCalcForm::slFunctionsClick(TObject* Sender) {
  auto* item = dynamic_cast<TSpTBXItem*>(Sender);
  if (item == nullptr) return;
  // Appends at the end of the expression, not at the caret, after a blank that separates it from
  // what is there. Brackets come along empty for the user to fill in.
  edSource->SetText(edSource->Text() + u" " + item->Caption());
}

void TQuickCalcForm::LoadSettings() {
  TplixRegistry settings(FFolders.SettingsFileName());
  if (!settings.OpenKey(CalcSettingsSection, false)) return;
  if (settings.ValueExists("Top")) SetTop(settings.ReadInteger("Top"));
  if (settings.ValueExists("Left")) SetLeft(settings.ReadInteger("Left"));
  if (settings.ValueExists("Width")) SetWidth(settings.ReadInteger("Width"));
  settings.CloseKey();
}

void TQuickCalcForm::SaveSettings() {
  // A maximized window writes nothing, so the last normal place and width stay in the file. Height
  // is not stored at all; it comes from the constructor.
  if (WindowState() == wsMaximized) return;
  TplixRegistry settings(FFolders.SettingsFileName());
  if (!settings.OpenKey(CalcSettingsSection, true)) return;
  settings.WriteInteger("Top", Top());
  settings.WriteInteger("Left", Left());
  settings.WriteInteger("Width", Width());
  settings.WriteBool("Maximized", false);
  settings.CloseKey();
  try {
    settings.Close();
  } catch (const std::exception&) {
    // A settings file that cannot be written loses the position only.
  }
}

TQuickCalcForm* ShowQuickCalcForm(const TAppFolders& Folders,
                                  std::function<void(const AnsiString& Topic)> ShowHelpTopic) {
  // The arguments count only when the window is made: a later call keeps the folders and the help
  // callback of the first. The hint setting, by contrast, is refreshed on every call.
  if (QuickCalcForm == nullptr) {
    QuickCalcForm = new TQuickCalcForm(Application, Folders);
    QuickCalcForm->ShowHelpTopic = std::move(ShowHelpTopic);
  }
  QuickCalcForm->SetShowHint(Application->ShowHint());
  QuickCalcForm->Show();
  return QuickCalcForm;
}
