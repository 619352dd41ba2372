/*
 * Reads and sets the captions and edit texts of Qt widgets by checking, one after another, which
 * known widget class each is. Widgets of no known class give nothing, or are left unchanged.
 * SetOwnEditText raises a flag for as long as it runs, and ChangingOwnEditText reports it. This
 * lets handlers that react to text changes tell the services' own writes from the user's edits.
 */
#include "platform/gui/widget_text.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>

namespace zorvane::platform {
namespace {

// Set only inside SetOwnEditText. The GUI thread is the only one that reads or writes it, so it
// needs no lock.
bool changingOwnText = false;  // GUI thread only

}  // namespace

std::optional<QString> WidgetCaption(const QWidget* widget) {
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
  if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  // This is checked after the button and label classes, so a top-level button or label reports its
  // text rather than its window title.
  if (widget->isWindow()) return widget->windowTitle();
  return std::nullopt;
}

void SetWidgetCaption(QWidget* widget, const QString& caption) {
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(caption);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(caption);
  } else if (widget->isWindow()) {
    widget->setWindowTitle(caption);
  }
}

std::optional<QString> WidgetEditText(const QWidget* widget) {
  if (const auto* line = qobject_cast<const QLineEdit*>(widget)) return line->text();
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) return plain->toPlainText();
  if (const auto* rich = qobject_cast<const QTextEdit*>(widget)) return rich->toPlainText();
  return std::nullopt;
}

// This asks the document whether it is empty instead of building the whole plain text, which can
// be hundreds of kilobytes.
bool EditTextIsEmpty(const QWidget* widget) {
  if (const auto* line = qobject_cast<const QLineEdit*>(widget)) return line->text().isEmpty();
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) {
    return plain->document()->isEmpty();
  }
  if (const auto* rich = qobject_cast<const QTextEdit*>(widget)) return rich->document()->isEmpty();
  // A widget that is no edit box counts as empty, so a caller that clears only non-empty boxes
  // leaves it alone.
  return true;
}

void SetOwnEditText(QWidget* widget, const QString& text) {
  // Raised before the text is set, so change signals that a setter emits while it runs see
  // ChangingOwnEditText as true.
  changingOwnText = true;
  if (auto* line = qobject_cast<QLineEdit*>(widget)) {
    line->setText(text);
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
    plain->setPlainText(text);
  } else if (auto* rich = qobject_cast<QTextEdit*>(widget)) {
    rich->setPlainText(text);
  }
  changingOwnText = false;
}

bool ChangingOwnEditText() { return changingOwnText; }

}  // namespace zorvane::platform
