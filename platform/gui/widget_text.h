// The texts a widget shows, as the GUI services set and read them. Internal to the platform
// layer; GUI thread only.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>

namespace zorvane::platform {

// The caption a button, a label or a window shows; nothing for a widget that has none.
[[nodiscard]] std::optional<QString> WidgetCaption(const QWidget* widget);
void SetWidgetCaption(QWidget* widget, const QString& caption);

// The whole text an edit box holds; nothing for a widget that is no edit box.
[[nodiscard]] std::optional<QString> WidgetEditText(const QWidget* widget);
[[nodiscard]] bool EditTextIsEmpty(const QWidget* widget);

// Sets an edit box's text as the services' own change, which is not taken for the user's.
void SetOwnEditText(QWidget* widget, const QString& text);
// True while SetOwnEditText runs.
[[nodiscard]] bool ChangingOwnEditText();

}  // namespace zorvane::platform
