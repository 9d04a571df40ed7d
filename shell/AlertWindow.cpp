#include "shell/AlertWindow.h"

#include "platform/rtl/Unicode.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace {

constexpr Cardinal DefaultDisplayTime = 15000;
constexpr Integer AlertWidth = 320;
constexpr Integer AlertHeight = 140;

struct TEntity {
  const char16_t* Name;
  char16_t Character;
};
constexpr TEntity Entities[] = {{u"&amp;", u'&'}, {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&quot;", u'"'},
                                {u"&#39;", u'\''}};

}  // namespace

WideString AlertPlainText(const WideString& Html) {
  WideString text;
  size_t i = 0;
  while (i < Html.size()) {
    if (Html[i] == u'<') {
      const size_t end = Html.find(u'>', i);
      if (end == WideString::npos) {
        text += Html.substr(i);
        break;
      }
      WideString tag = WideLowerCase(Html.substr(i + 1, end - i - 1));
      while (!tag.empty() && (tag.back() == u'/' || tag.back() == u' ')) tag.pop_back();
      if (tag == u"br") text += u'\n';
      i = end + 1;
      continue;
    }
    if (Html[i] == u'&') {
      bool decoded = false;
      for (const TEntity& entity : Entities) {
        const WideString name = entity.Name;
        if (Html.compare(i, name.size(), name) == 0) {
          text += entity.Character;
          i += name.size();
          decoded = true;
          break;
        }
      }
      if (decoded) continue;
    }
    text += Html[i++];
  }
  return text;
}

TAlertWindow::TAlertWindow(TComponent* AOwner) : TWinMagnetForm(AOwner) {
  SetName("AlertWindow");
  SetCaption(u"Vellumix");
  SetFormStyle(fsStayOnTop);
  SetBorderStyle(bsToolWindow);
  SetClientWidth(AlertWidth);
  SetClientHeight(AlertHeight);
  lblHeading = new TLabel(this);
  lblHeading->SetParent(this);
  lblHeading->SetAutoSize(false);
  lblHeading->SetBounds(12, 8, AlertWidth - 24, 16);
  lblHeading->Font()->SetSize(8);
  lblHeading->Font()->SetStyle({fsItalic});
  lblText = new TLabel(this);
  lblText->SetParent(this);
  lblText->SetAutoSize(false);
  lblText->SetWordWrap(true);
  lblText->SetBounds(12, 32, AlertWidth - 24, AlertHeight - 40);
  HideTimer = new TTimer(this);
  HideTimer->SetEnabled(false);
  HideTimer->SetInterval(DefaultDisplayTime);
  HideTimer->OnTimer = [this](TObject*) {
    HideTimer->SetEnabled(false);
    Hide();
  };
  Loaded();
}

Cardinal TAlertWindow::DisplayTime() const { return HideTimer->Interval(); }

void TAlertWindow::SetDisplayTime(Cardinal Value) { HideTimer->SetInterval(Value < 5 ? 5 : Value); }

WideString TAlertWindow::MessageHeading() const { return lblHeading->Caption(); }

WideString TAlertWindow::MessageText() const { return lblText->Caption(); }

void TAlertWindow::ShowMessage(const WideString& Heading, const WideString& Html) {
  lblHeading->SetCaption(Heading);
  lblText->SetCaption(AlertPlainText(Html));
  // Right bottom of the work area, where the alerts appear.
  const TRect area = Screen->WorkAreaRect();
  SetBounds(area.Right - Width() - 8, area.Bottom - Height() - 8, Width(), Height());
  HideTimer->SetEnabled(false);
  HideTimer->SetEnabled(true);
  Show();
}
