/*
 * Gives the id list's context menu its copy, export and login-cookie commands, plus a Ctrl+C
 * shortcut for the first selected id. Ids are copied as text, one per line, each only once. The
 * seller table comes from SearchTableRows and is either folded into a sorted seller list or
 * written row by row. Export picks what to write from the dialog: the seller-list filter first,
 * then a table ending on the chosen path, otherwise plain ids. The export command is enabled only
 * while the list's model holds rows.
 */
#include "app/list_copy.h"

#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QShortcut>
#include <QStandardPaths>

#include "app/cookie_dialog.h"
#include "app/file_name.h"
#include "app/search_table.h"
#include "app/seller_list.h"
#include "app/table_file.h"
#include "text/file_io.h"

namespace zorvane {
namespace {

constexpr const char* kSellerListFilter = "卖家列表 (*.csv *.xlsx)";

// Uses the documents folder, or the home folder when that location is unset or is not a folder.
QString ProposedPath(const QString& keyword) {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
  return QDir(folder).filePath(ExportFileName(keyword, QDate::currentDate()));
}

void ExportToFile(QListWidget* list, const QLineEdit* keyword) {
  const QString title = QString::fromUtf8("导出到文件");
  QFileDialog dialog(list->window(), title);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // Each type with the ending a name typed without one gets.
  const QStringList filters = {
      QString::fromUtf8("文本文件 (*.txt)"), QString::fromUtf8("CSV 表格 (*.csv)"),
      QString::fromUtf8("Excel 工作簿 (*.xlsx)"), QString::fromUtf8(kSellerListFilter)};
  // Kept in parallel with `filters` by index. A filter not found gives index -1, and value() then
  // falls back to "txt".
  const QStringList suffixes = {QStringLiteral("txt"), QStringLiteral("csv"),
                                QStringLiteral("xlsx"), QStringLiteral("csv")};
  dialog.setNameFilters(filters);
  dialog.setDefaultSuffix(suffixes.front());
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                   [&dialog, filters, suffixes](const QString& filter) {
                     dialog.setDefaultSuffix(suffixes.value(filters.indexOf(filter), "txt"));
                   });
  // A missing keyword box gives an empty keyword, and so a name with no keyword part.
  const QString proposed = ProposedPath(keyword != nullptr ? keyword->text() : QString());
  dialog.setDirectory(QFileInfo(proposed).absolutePath());
  dialog.selectFile(QFileInfo(proposed).fileName());
  const QPointer<QListWidget> alive(list);
  // exec() runs an event loop, and the list can be destroyed meanwhile; the QPointer turns that
  // into a plain return.
  if (dialog.exec() != QDialog::Accepted || alive.isNull()) return;
  const QString path = dialog.selectedFiles().value(0);
  if (path.isEmpty()) return;
  QString reason;
  if (dialog.selectedNameFilter() == QString::fromUtf8(kSellerListFilter)) {
    reason = SaveSellerList(SearchTableRows(), path);
  } else if (TableFormatOf(path.toStdString())) {
    reason = SaveSellers(SearchTableRows(), path);
  } else {
    reason = SaveIds(*list, path);
  }
  // An empty reason means the write succeeded.
  if (reason.isEmpty()) return;
  QMessageBox::warning(
      list->window(), title,
      QString::fromUtf8("无法写入文件“%1”：\n%2").arg(QDir::toNativeSeparators(path), reason));
}

}  // namespace

// Keeps first-seen order and skips empty texts and repeats. For example, rows "a", "b", "a", ""
// give "a\nb\n".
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

QString ExportFileName(const QString& keyword, QDate day) {
  const QString prefix = QString::fromUtf8("旺旺-");
  const QString suffix = QStringLiteral("%1.txt").arg(day.toString(Qt::ISODate));
  if (keyword.isEmpty()) return prefix + suffix;
  // Leaves room for the prefix and the suffix in UTF-8 bytes, and one byte for the '-' between the
  // keyword and the date. "旺旺-" is 7 bytes and an ISO date with ".txt" is 14, so room is
  // kMaxFileNameBytes − 22.
  const std::size_t room = kMaxFileNameBytes - static_cast<std::size_t>(prefix.toUtf8().size()) -
                           static_cast<std::size_t>(suffix.toUtf8().size()) - 1;
  const std::string part = FileNamePart(keyword.toStdString(), room);
  return prefix + QString::fromStdString(part) + u'-' + suffix;
}

QString SaveIds(const QListWidget& list, const QString& path) {
  const QFileInfo file(path);
  // The folder and the name are turned into the bytes the file system uses, and the error text
  // comes back from the local 8-bit encoding. The file is written whole into its folder,
  // atomically, from AllIdsForCopy's UTF-8.
  const QByteArray folder = QFile::encodeName(file.absolutePath());
  const QByteArray name = QFile::encodeName(file.fileName());
  const QByteArray bytes = AllIdsForCopy(list).toUtf8();
  const std::string why =
      WriteFileAtomically(folder.toStdString(), std::string_view(name.constData(), name.size()),
                          std::string_view(bytes.constData(), bytes.size()));
  return QString::fromLocal8Bit(why.data(), static_cast<qsizetype>(why.size()));
}

QString SaveSellers(const std::vector<SellerRow>& rows, const QString& path) {
  const std::string target = QFile::encodeName(path).toStdString();
  std::string why;
  // An ending that is not recognised is written as CSV. An existing file is replaced.
  const std::unique_ptr<TableFile> table = CreateTableFile(
      target, TableFormatOf(target).value_or(TableFormat::kCsv), &why, ExistingFile::kReplace);
  if (!table) return QString::fromStdString(why);
  for (const SellerRow& row : rows) {
    // The first row that fails stops the write, and its reason is returned without Finish being
    // called.
    if (why = table->Add(row); !why.empty()) return QString::fromStdString(why);
  }
  why = table->Finish({});
  return QString::fromStdString(why);
}

QString SellerListForCopy(const std::vector<SellerRow>& rows) {
  SellerList list;
  // Each row is added to one SellerList, and the copy is its sorted form as tab-separated text.
  for (const SellerRow& row : rows) list.Add(row);
  return QString::fromStdString(SellerListAsTabs(list.Sorted()));
}

// Builds the same list as SellerListForCopy and writes it to a file; the format follows the
// ending, CSV when there is none.
QString SaveSellerList(const std::vector<SellerRow>& rows, const QString& path) {
  SellerList list;
  for (const SellerRow& row : rows) list.Add(row);
  const std::string target = QFile::encodeName(path).toStdString();
  return QString::fromStdString(WriteSellerListFile(
      target, TableFormatOf(target).value_or(TableFormat::kCsv), list, ExistingFile::kReplace));
}

void AddListCommands(QListWidget* list, const QLineEdit* keyword) {
  // The actions appear in the context menu in the order they are added.
  auto* copyAll = new QAction(QString::fromUtf8("复制全部旺旺"), list);
  copyAll->setObjectName(QStringLiteral("copyAllIds"));
  QObject::connect(copyAll, &QAction::triggered, list,
                   [list] { QGuiApplication::clipboard()->setText(AllIdsForCopy(*list)); });
  list->addAction(copyAll);

  auto* copySellers = new QAction(QString::fromUtf8("复制卖家表格"), list);
  copySellers->setObjectName(QStringLiteral("copySellerList"));
  QObject::connect(copySellers, &QAction::triggered, list, [] {
    QGuiApplication::clipboard()->setText(SellerListForCopy(SearchTableRows()));
  });
  list->addAction(copySellers);

  auto* exportAll = new QAction(QString::fromUtf8("导出到文件…"), list);
  exportAll->setObjectName(QStringLiteral("exportIds"));
  // The keyword box may be gone before the command runs; data() is then null, which ExportToFile
  // handles.
  const QPointer<const QLineEdit> keywordBox(keyword);
  QObject::connect(exportAll, &QAction::triggered, list,
                   [list, keywordBox] { ExportToFile(list, keywordBox.data()); });
  list->addAction(exportAll);
  // Asks the model, not the list: the model also signals its reset while the list is being
  // destroyed, when the list is no QListWidget any more.
  QAbstractItemModel* model = list->model();
  const auto enableExport = [model, exportAll] { exportAll->setEnabled(model->rowCount() > 0); };
  QObject::connect(model, &QAbstractItemModel::rowsInserted, exportAll, enableExport);
  QObject::connect(model, &QAbstractItemModel::rowsRemoved, exportAll, enableExport);
  QObject::connect(model, &QAbstractItemModel::modelReset, exportAll, enableExport);
  // Sets the starting state, since the list may already hold rows before any signal arrives.
  enableExport();

  auto* loginCookies = new QAction(QString::fromUtf8("登录Cookie…"), list);
  loginCookies->setObjectName(QStringLiteral("loginCookies"));
  QObject::connect(loginCookies, &QAction::triggered, list, [list] {
    QDialog* dialog = CreateLoginCookieDialog(list->window());
    // The dialog deletes itself when closed; open() returns at once instead of running an event
    // loop.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
  });
  list->addAction(loginCookies);
  // Turns the list's actions into its context menu; without this, the actions added above would
  // not appear.
  list->setContextMenuPolicy(Qt::ActionsContextMenu);

  auto* copyOne = new QShortcut(QKeySequence::Copy, list);
  // Active only while the list has focus. It copies the text of the first selected item alone, not
  // the whole selection.
  copyOne->setContext(Qt::WidgetShortcut);
  QObject::connect(copyOne, &QShortcut::activated, list, [list] {
    const QList<QListWidgetItem*> selected = list->selectedItems();
    if (!selected.isEmpty()) QGuiApplication::clipboard()->setText(selected.front()->text());
  });
}

}  // namespace zorvane
