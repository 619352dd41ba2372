#include "app/import_command.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/import.h"
#include "app/main_window_controls.h"
#include "platform/gui/control.h"
#include "platform/gui/gui_handover.h"
#include "platform/gui/gui_queue.h"
#include "text/number.h"

namespace zorvane {
namespace {

const char kTitle[] = "从保存的页面导入";
const Text kAllTogether("\xD2\xBB\xB9\xB2");  // 一共
const Text kPageWord("\xD2\xB3");             // 页

// One reading of saved files on a thread of its own. The reading holds no widget: its result
// goes to the GUI thread as a value, as an item of the one GUI queue (platform/gui/gui_queue.h),
// behind every widget change queued before it. The job belongs to the list and its end waits
// for the thread; an item that runs after the job has gone (the window closed meanwhile) finds
// `alive` false and drops the result unshown. `alive` is read and written on the GUI thread
// alone.
class ImportJob final : public QObject {
 public:
  ImportJob(QObject* parent, std::vector<std::string> paths,
            std::function<void(const SavedFilesRead&)> show)
      : QObject(parent), alive_(std::make_shared<bool>(true)) {
    platform::InstallQtGuiThreadSide();
    thread_ = std::thread([this, alive = alive_, show = std::move(show),
                           paths = std::move(paths)]() mutable {
      auto read = std::make_shared<const SavedFilesRead>(ReadSavedFiles(paths));
      // A queue that has stopped (the program is ending) drops the item, and the job goes with
      // its list.
      static_cast<void>(platform::QueueForGuiThread(
          platform::GuiWork::kHandOver,
          [job = this, alive = std::move(alive), show = std::move(show), read] {
            if (!*alive) return;
            show(*read);
            job->deleteLater();
          }));
    });
  }
  ~ImportJob() override {
    *alive_ = false;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::shared_ptr<bool> alive_;
  std::thread thread_;
};

void Show(QListWidget* list, const SavedFilesRead& read) {
  const QString title = QString::fromUtf8(kTitle);
  if (!read.error.empty()) {
    QMessageBox::warning(
        list->window(), title,
        QString::fromUtf8("无法读取文件：\n%1").arg(QString::fromStdString(read.error)));
    return;
  }
  if (!read.searches.empty()) {
    platform::ClearList(mainWindow.列表框1);
    std::int32_t pages = 0;
    for (const SavedSearch& search : read.searches) {
      pages +=
          search.pageCount > 0 ? search.pageCount : static_cast<std::int32_t>(search.pages.size());
      for (const SavedSeller& seller : search.sellers) {
        platform::AppendItem(mainWindow.列表框1, seller.item.nick);
      }
    }
    platform::WriteCaption(mainWindow.标签2, JoinText({kAllTogether, ToText(pages), kPageWord}));
  }
  QStringList told;
  if (!read.withoutResults.empty()) {
    QStringList names;
    for (const std::string& name : read.withoutResults) {
      names << QDir::toNativeSeparators(QString::fromStdString(name));
    }
    told << QString::fromUtf8("以下文件中没有搜索结果页：\n%1").arg(names.join(QLatin1Char('\n')));
  }
  if (!read.warnings.empty()) {
    QStringList lines;
    for (const std::string& line : read.warnings) lines << QString::fromStdString(line);
    told << QString::fromUtf8("以下文件只读取了一部分：\n%1").arg(lines.join(QLatin1Char('\n')));
  }
  if (!told.isEmpty()) {
    QMessageBox::information(list->window(), title, told.join(QStringLiteral("\n\n")));
  }
}

void ChooseAndImport(QListWidget* list, QAction* command) {
  QFileDialog dialog(list->window(), QString::fromUtf8(kTitle));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setNameFilters({QString::fromUtf8("保存的页面 (*.har *.html *.htm *.mhtml *.txt)"),
                         QString::fromUtf8("所有文件 (*)")});
  dialog.setDirectory(QDir::homePath());
  const QPointer<QListWidget> alive(list);
  if (dialog.exec() != QDialog::Accepted || alive.isNull()) return;
  std::vector<std::string> paths;
  for (const QString& path : dialog.selectedFiles()) paths.push_back(path.toStdString());
  if (paths.empty()) return;
  command->setEnabled(false);
  new ImportJob(list, std::move(paths), [list, command](const SavedFilesRead& read) {
    command->setEnabled(true);
    Show(list, read);
  });
}

}  // namespace

void AddImportCommand(QListWidget* list) {
  auto* command = new QAction(QString::fromUtf8("从保存的页面导入…"), list);
  command->setObjectName(QStringLiteral("importSavedPages"));
  QObject::connect(command, &QAction::triggered, list,
                   [list, command] { ChooseAndImport(list, command); });
  list->addAction(command);
}

}  // namespace zorvane
