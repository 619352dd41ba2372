// Taking the ids out of 列表框1: its context menu copies every id, Ctrl+C the selected one.
#pragma once

#include <QString>

class QListWidget;

namespace zorvane {

// What "复制全部旺旺" copies: every non-empty item, one per line in list order, each id once
// (the first time it appears), with a line feed after each.
[[nodiscard]] QString AllIdsForCopy(const QListWidget& list);

// Gives `list` its context menu with "复制全部旺旺" and Ctrl+C for the selected item. Both copy
// to the clipboard; nothing is written to disk.
void AddCopyCommands(QListWidget* list);

}  // namespace zorvane
