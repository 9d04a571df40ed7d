/*
 * Measures native controls by asking the widget's own style for the rectangle it would give the
 * caption, and reads back the text a picker displays. Both functions first bring the control's
 * window into being, then look at the inner Qt widget and choose the case by its Qt class, not by
 * the type of the control passed in. A control without a window, or with a widget of another
 * class, ends in -1 or an empty text, so a test must tell these from a real measurement.
 */
#include "platform/vcl/TestCaptionRoom.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>

#include "platform/vcl/Private.h"

namespace VclTest {

Integer NativeCaptionWidth(TControl* Control) {
  auto* win = dynamic_cast<TWinControl*>(Control);
  if (win == nullptr) return -1;
  vcl::CreatePendingHandles();
  win->HandleNeeded();
  TWindowImpl* impl = win->WindowImpl();
  if (impl == nullptr || impl->Inner.isNull()) return -1;
  QWidget* w = impl->Inner.data();
  QStyle* style = w->style();
  // The options are filled as the controls fill them to paint themselves;
  // their own initStyleOption is not public.
  if (auto* combo = qobject_cast<QComboBox*>(w)) {
    // The style works from the option it is handed, so a frame or editable flag left at its
    // default could give the width of a differently drawn box.
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.frame = combo->hasFrame();
    option.subControls = QStyle::SC_All;
    return style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).width();
  }
  if (auto* picker = qobject_cast<QDateTimeEdit*>(w)) {
    // With its calendar the picker is drawn as a combo box, else as a spin box.
    if (picker->calendarPopup()) {
      QStyleOptionComboBox option;
      option.initFrom(picker);
      option.editable = true;
      option.frame = picker->hasFrame();
      option.subControls = QStyle::SC_All;
      return style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, picker).width();
    }
    QStyleOptionSpinBox option;
    option.initFrom(picker);
    option.frame = picker->hasFrame();
    option.buttonSymbols = picker->buttonSymbols();
    option.subControls = QStyle::SC_All;
    return style->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, picker).width();
  }
  auto* button = qobject_cast<QAbstractButton*>(w);
  if (button == nullptr) return -1;
  QStyleOptionButton option;
  option.initFrom(button);
  option.text = button->text();
  option.icon = button->icon();
  option.iconSize = button->iconSize();
  QStyle::SubElement contents;
  // These three classes are siblings under QAbstractButton, so the order of the tests is free;
  // another button class, such as a tool button, ends in -1.
  if (qobject_cast<QPushButton*>(button) != nullptr)
    contents = QStyle::SE_PushButtonContents;
  else if (qobject_cast<QCheckBox*>(button) != nullptr)
    contents = QStyle::SE_CheckBoxContents;
  else if (qobject_cast<QRadioButton*>(button) != nullptr)
    contents = QStyle::SE_RadioButtonContents;
  else
    return -1;
  return style->subElementRect(contents, &option, button).width();
}

WideString NativeShownText(TControl* Control) {
  auto* win = dynamic_cast<TWinControl*>(Control);
  if (win == nullptr) return {};
  vcl::CreatePendingHandles();
  win->HandleNeeded();
  TWindowImpl* impl = win->WindowImpl();
  if (impl == nullptr || impl->Inner.isNull()) return {};
  // text() is the value as formatted for display, so it changes with the picker's display format.
  if (auto* picker = qobject_cast<QDateTimeEdit*>(impl->Inner.data())) return vcl::FromQString(picker->text());
  return {};
}

}  // namespace VclTest
