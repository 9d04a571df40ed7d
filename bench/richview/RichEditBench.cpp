// The rich-text editor beside a bare QTextEdit holding the same text:
// formatting a 5 000-paragraph document, typing into its middle and scrolling
// through it with a paint at each step. Printed: the seconds of each and the
// ratio to the bare widget (the target is 1.5 at most).
//
//   richedit_bench [paragraphs] [typed characters] [scroll steps]
//   (defaults 5000, 300 and 100)
#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/richview/RVEdit.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point Start) { return std::chrono::duration<double>(Clock::now() - Start).count(); }

const char16_t* const kWords[] = {u"lorem", u"ipsum", u"dolor", u"sit",    u"amet",   u"consectetur",
                                  u"adipiscing", u"elit", u"sed",  u"do",    u"eiusmod", u"tempor"};

// Paragraph i: plain words, one bold word, plain words again (about 90
// characters).
std::u16string Part(int Paragraph, int Part) {
  std::u16string s;
  for (int w = 0; w < 6; ++w) {
    s += kWords[(Paragraph * 7 + Part * 5 + w) % 12];
    s += u' ';
  }
  return s;
}

void Report(const char* What, double Ours, double Peer) {
  std::printf("%-10s ours %.3f s, bare QTextEdit %.3f s, ratio %.2f\n", What, Ours, Peer, Peer > 0 ? Ours / Peer : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const int paragraphs = argc > 1 ? std::atoi(argv[1]) : 5000;
  const int typed = argc > 2 ? std::atoi(argv[2]) : 300;
  const int steps = argc > 3 ? std::atoi(argv[3]) : 100;
  VclTest::Begin();
  double ourFormat = 0, ourTyping = 0, ourScroll = 0;
  {
    TForm form(nullptr, 0);
    form.SetBounds(0, 0, 720, 520);
    TRVStyle style;
    TFontInfo bold = style.TextStyles[0];
    bold.Style.Include(fsBold);
    style.TextStyles.push_back(bold);
    auto* edit = new TRichViewEdit(&form);
    edit->SetParent(&form);
    edit->SetBounds(0, 0, 700, 500);
    edit->SetStyle(&style);
    form.Show();
    VclTest::RunPostedMessages();
    for (int p = 0; p < paragraphs; ++p) {
      edit->AddNLW(Part(p, 0), 0, 0);
      edit->AddNLW(u"bold", 1, -1);
      edit->AddNLW(u" " + Part(p, 1), 0, -1);
    }
    edit->SetOptions(edit->Options().Exclude(rvoScrollToEnd));
    Clock::time_point t = Clock::now();
    edit->Format();
    (void)edit->DocumentHeight();  // the whole layout
    ourFormat = SecondsSince(t);

    edit->SetSelectionBounds(3 * (paragraphs / 2), 3, 3 * (paragraphs / 2), 3);
    t = Clock::now();
    for (int i = 0; i < typed; ++i) VclTest::TypeText(edit, std::u16string(1, static_cast<char16_t>(u'a' + i % 26)));
    (void)edit->RVData().ItemCount();  // the items as the typing left them
    ourTyping = SecondsSince(t);

    TBitmap shot;
    t = Clock::now();
    const Integer max = edit->VScrollMax();
    for (int i = 0; i <= steps; ++i) {
      edit->SetVScrollPos(max * i / steps);
      VclTest::Grab(edit, shot);
    }
    ourScroll = SecondsSince(t);
  }
  VclTest::RunPostedMessages();

  double peerFormat = 0, peerTyping = 0, peerScroll = 0;
  {
    QTextEdit peer;
    peer.resize(700, 500);
    peer.show();
    QApplication::processEvents();
    QTextDocument* doc = peer.document();
    Clock::time_point t = Clock::now();
    {
      QTextCursor c(doc);
      QTextCharFormat plain, strong;
      strong.setFontWeight(QFont::Bold);
      c.beginEditBlock();
      for (int p = 0; p < paragraphs; ++p) {
        if (p > 0) c.insertBlock();
        c.insertText(QString::fromStdU16String(Part(p, 0)), plain);
        c.insertText(QStringLiteral("bold"), strong);
        c.insertText(QString::fromStdU16String(u" " + Part(p, 1)), plain);
      }
      c.endEditBlock();
    }
    (void)doc->size();
    peerFormat = SecondsSince(t);

    QTextCursor middle(doc->findBlockByNumber(paragraphs / 2));
    middle.movePosition(QTextCursor::NextCharacter, QTextCursor::MoveAnchor, 2);
    peer.setTextCursor(middle);
    t = Clock::now();
    for (int i = 0; i < typed; ++i) {
      const QString ch(QChar(static_cast<char16_t>(u'a' + i % 26)));
      QKeyEvent press(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier, ch);
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + i % 26, Qt::NoModifier, ch);
      QApplication::sendEvent(&peer, &press);
      QApplication::sendEvent(&peer, &release);
    }
    peerTyping = SecondsSince(t);

    t = Clock::now();
    QScrollBar* bar = peer.verticalScrollBar();
    const int max = bar->maximum();
    // Each step as the editor's does it (VclTest::Grab): the posted paint
    // of the scroll runs, then the widget is grabbed into a 32-bit image.
    for (int i = 0; i <= steps; ++i) {
      bar->setValue(max * i / steps);
      QCoreApplication::sendPostedEvents();
      QApplication::processEvents();
      (void)peer.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    }
    peerScroll = SecondsSince(t);
  }
  VclTest::End();
  std::printf("rich-text editor: %d paragraphs, %d characters typed, %d scroll steps\n", paragraphs, typed, steps);
  Report("format", ourFormat, peerFormat);
  Report("typing", ourTyping, peerTyping);
  Report("scrolling", ourScroll, peerScroll);
  return 0;
}
