#include "app/list_copy.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QListWidget>
#include <QSet>
#include <QShortcut>

namespace zorvane {

QString AllIdsForCopy(const QListWidget& list) {
  QString ids;
  QSet<QString> seen;
  for (int row = 0; row < list.count(); ++row) {
    const QString id = list.item(row)->text();
    if (id.isEmpty() || seen.contains(id)) continue;
    seen.insert(id);
    ids += id;
    ids += u'\n';
  }
  return ids;
}

void AddCopyCommands(QListWidget* list) {
  auto* copyAll = new QAction(QString::fromUtf8("复制全部旺旺"), list);
  copyAll->setObjectName(QStringLiteral("copyAllIds"));
  QObject::connect(copyAll, &QAction::triggered, list, [list] {
    QGuiApplication::clipboard()->setText(AllIdsForCopy(*list));
  });
  list->addAction(copyAll);
  list->setContextMenuPolicy(Qt::ActionsContextMenu);

  auto* copyOne = new QShortcut(QKeySequence::Copy, list);
  copyOne->setContext(Qt::WidgetShortcut);
  QObject::connect(copyOne, &QShortcut::activated, list, [list] {
    const QList<QListWidgetItem*> selected = list->selectedItems();
    if (!selected.isEmpty()) QGuiApplication::clipboard()->setText(selected.front()->text());
  });
}

}  // namespace zorvane
