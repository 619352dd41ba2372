#include "app/cookie_dialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "app/command_line.h"
#include "platform/codepage/codepage.h"
#include "platform/gui/gui_handover.h"
#include "search/search_address.h"
#include "web/browser_cookies.h"
#include "web/cookie_import.h"

namespace zorvane {
namespace {

const char* const kTitle = "登录Cookie";

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

// The cookie import's messages are code page 936 text.
QString FromGbk(std::string_view text) {
  return QString::fromStdU16String(platform::DecodeCodePage(platform::CP_GBK, text));
}

// A box that does not wait, deleted when closed.
void ShowBox(QWidget* parent, QMessageBox::Icon icon, const QString& text, const char* name) {
  auto* box = new QMessageBox(icon, QString::fromUtf8(kTitle), text, QMessageBox::Ok, parent);
  box->setObjectName(QString::fromUtf8(name));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

void ShowStatus(QLabel* status, const QString& text, bool fault) {
  status->setStyleSheet(fault ? QStringLiteral("color: #b00000;") : QString());
  status->setText(text);
  status->setVisible(!text.isEmpty());
}

void ReadFileIntoField(QDialog* dialog, QPlainTextEdit* field, QLabel* status) {
  const QString path =
      QFileDialog::getOpenFileName(dialog, QString::fromUtf8("从文件导入"), QDir::homePath(),
                                   QString::fromUtf8("Cookie 文件 (*.txt);;所有文件 (*)"));
  if (path.isEmpty()) return;
  const FileText file = ReadCookieFile(QFile::encodeName(path).toStdString());
  if (!file.error.empty()) {
    ShowStatus(status,
               QDir::toNativeSeparators(path) + QString::fromUtf8("：") + FromGbk(file.error),
               true);
    return;
  }
  field->setPlainText(
      QString::fromLatin1(file.text.data(), static_cast<qsizetype>(file.text.size())));
  ShowStatus(status, {}, false);
}

void Clear(QLabel* status) {
  const std::string error = ClearSavedCookies();
  if (error.empty()) {
    ShowStatus(status, QString::fromUtf8("已清除保存的Cookie和淘宝的全部Cookie"), false);
  } else {
    ShowStatus(status, FromGbk(error), true);
  }
}

// Stores the cookies `import` took, remembers them when 记住 is ticked and shows, in a box that
// does not wait, `summary` with what happened. True when they are stored and the dialog may close.
bool Take(QDialog* dialog, const CookieImport& import, QString summary, QCheckBox* remember,
          QLabel* status) {
  const std::int64_t now = Now();
  if (!StoreCookies(import.cookies, now)) {
    ShowStatus(status, QString::fromUtf8("Cookie存储拒绝了这些Cookie"), true);
    return false;
  }
  if (remember->isChecked()) {
    const std::string error = SaveCookies(import.cookies);
    if (!error.empty()) summary += QString::fromUtf8("\n未能记住：") + FromGbk(error);
  }
  ShowBox(dialog->parentWidget(), QMessageBox::Information, summary, "cookieSummary");
  return true;
}

// 确定: all or nothing. True when the cookies are stored and the dialog may close.
bool Import(QDialog* dialog, QPlainTextEdit* field, QCheckBox* remember, QLabel* status) {
  // Latin-1 keeps every byte as one character and back; a character above U+00FF is no byte a
  // cookie may hold, and becomes one (0x80 or above) that the reading refuses by its place.
  const QString typed = field->toPlainText();
  std::string text;
  text.reserve(static_cast<std::size_t>(typed.size()));
  for (const QChar c : typed) text += static_cast<char>(c.unicode() > 0xFF ? 0xFF : c.unicode());
  const CookieImport import = ParseCookieText(text, Now());
  if (!import.error.empty()) {
    ShowStatus(status, FromGbk(import.error), true);
    return false;
  }
  const QString summary = QString::fromUtf8(
      ImportSummary(static_cast<int>(import.cookies.size()), import.otherSites, import.expired,
                    SearchIsPlainHttp() ? HttpsOnlyCount(import.cookies) : 0));
  if (!Take(dialog, import, summary, remember, status)) return false;
  field->clear();
  return true;
}

// One reading of a browser profile on a thread of its own, so that a keyring's unlock prompt
// never holds the window up. The reading holds no widget: it leaves its result in the job under
// the job's lock and posts the job an event, on which the GUI thread shows it; the object's end
// waits for the thread, and Qt drops an event still queued for an object that is gone, so a
// dialog closed meanwhile drops the result unshown.
class ProfileReadJob final : public QObject {
 public:
  ProfileReadJob(QObject* parent, BrowserProfile profile,
                 std::function<void(const BrowserCookies&)> show)
      : QObject(parent), show_(std::move(show)) {
    thread_ = std::thread([this, profile = std::move(profile)] {
      BrowserCookies read = ReadBrowserCookies(profile, Now(), &DesktopKeyringPassword);
      {
        const std::lock_guard lock(lock_);
        read_ = std::move(read);
      }
      QCoreApplication::postEvent(this, new QEvent(ReadDone()));
    });
  }
  ~ProfileReadJob() override {
    if (thread_.joinable()) thread_.join();
  }
  ProfileReadJob(const ProfileReadJob&) = delete;
  ProfileReadJob& operator=(const ProfileReadJob&) = delete;

  bool event(QEvent* event) override {
    if (event->type() != ReadDone()) return QObject::event(event);
    std::optional<BrowserCookies> read;
    {
      const std::lock_guard lock(lock_);
      read.swap(read_);
    }
    if (read) show_(*read);
    deleteLater();
    return true;
  }

 private:
  static QEvent::Type ReadDone() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }

  std::function<void(const BrowserCookies&)> show_;
  std::mutex lock_;
  std::optional<BrowserCookies> read_;  // under lock_: the thread's result, until shown
  std::thread thread_;
};

// The profile's cookies, read: taken as 确定 takes a pasted text, or the refusal named.
void TakeBrowserCookies(QDialog* dialog, const BrowserCookies& read, QCheckBox* remember,
                        QLabel* status) {
  if (!read.import.error.empty()) {
    ShowStatus(status, FromGbk(read.import.error), true);
    return;
  }
  std::string summary = ImportSummary(static_cast<int>(read.import.cookies.size()),
                                      read.import.otherSites, read.import.expired);
  const QString skipped = FromGbk(SkippedCookies(read));
  QString text = QString::fromUtf8(summary);
  if (!skipped.isEmpty()) text += QString::fromUtf8("，另有 ") + skipped;
  ShowStatus(status, {}, false);
  if (Take(dialog, read.import, text, remember, status)) dialog->accept();
}

// 从浏览器读取…: a list of the profiles found (a dialog that does not wait); the one chosen is
// read off the GUI thread (the dialog's buttons wait meanwhile) and, when its cookies are taken,
// the dialog closes as after 确定.
void ChooseBrowserProfileToRead(QDialog* dialog, QCheckBox* remember, QLabel* status,
                                QDialogButtonBox* buttons) {
  const std::string home = HomeFolder();
  const std::vector<BrowserProfile> profiles = FindBrowserProfiles(home, ConfigFolder(home));
  if (profiles.empty()) {
    ShowStatus(status,
               QString::fromUtf8("在本机找不到浏览器（Firefox、Chromium、Chrome、Brave、Edge、"
                                 "Vivaldi、Opera）的配置"),
               true);
    return;
  }
  // "Firefox（default-release）"; a name met twice (a snap's profile beside the usual one's)
  // gets its folder too, so that every line names one profile.
  QStringList items;
  for (const BrowserProfile& profile : profiles) {
    const QString title =
        QString::fromUtf8(BrowserTitle(profile.browser).data(),
                          static_cast<qsizetype>(BrowserTitle(profile.browser).size()));
    QString item = title + QString::fromUtf8("（") + QString::fromStdString(profile.name) +
                   QString::fromUtf8("）");
    if (items.contains(item)) {
      item = title + QString::fromUtf8("（") + QString::fromStdString(profile.name) +
             QString::fromUtf8("，") + QFile::decodeName(profile.folder.c_str()) +
             QString::fromUtf8("）");
    }
    items << item;
  }
  auto* chooser = new QInputDialog(dialog);
  chooser->setObjectName(QStringLiteral("browserProfiles"));
  chooser->setAttribute(Qt::WA_DeleteOnClose);
  chooser->setWindowTitle(QString::fromUtf8("从浏览器读取"));
  chooser->setLabelText(QString::fromUtf8("已登录淘宝的浏览器配置："));
  chooser->setComboBoxItems(items);
  chooser->setComboBoxEditable(false);
  chooser->setOkButtonText(QString::fromUtf8("读取"));
  chooser->setCancelButtonText(QString::fromUtf8("取消"));
  QObject::connect(
      chooser, &QInputDialog::textValueSelected, dialog,
      [dialog, remember, status, buttons, profiles, items](const QString& chosen) {
        const qsizetype index = items.indexOf(chosen);
        if (index < 0) return;
        buttons->setEnabled(false);
        ShowStatus(status, QString::fromUtf8("正在读取 ") + chosen + QString::fromUtf8("…"), false);
        new ProfileReadJob(dialog, profiles[static_cast<std::size_t>(index)],
                           [dialog, remember, status, buttons](const BrowserCookies& read) {
                             buttons->setEnabled(true);
                             // A dialog closed while the profile was read takes nothing.
                             if (!dialog->isVisible()) return;
                             TakeBrowserCookies(dialog, read, remember, status);
                           });
      });
  chooser->open();
}

}  // namespace

std::string ImportSummary(int imported, int otherSites, int expired, int httpsOnlyOverHttp) {
  std::string summary = "已导入 " + std::to_string(imported) + " 个Cookie，忽略 " +
                        std::to_string(otherSites) + " 个其他网站的";
  if (expired > 0) summary += "，另有 " + std::to_string(expired) + " 个已过期";
  if (httpsOnlyOverHttp > 0) {
    summary += "\n其中 " + std::to_string(httpsOnlyOverHttp) +
               " 个仅限https（secure），搜索走http，不会发送";
  }
  return summary;
}

QDialog* CreateLoginCookieDialog(QWidget* parent) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(QStringLiteral("loginCookieDialog"));
  dialog->setWindowTitle(QString::fromUtf8(kTitle));
  auto* layout = new QVBoxLayout(dialog);

  auto* steps = new QLabel(
      QString::fromUtf8("1. 在浏览器中登录淘宝。\n"
                        "2. 按 F12，选择“网络”(Network)，然后刷新页面。\n"
                        "3. 选中一个发往 s.taobao.com 的请求，复制请求标头 Cookie 的值。\n"
                        "4. 粘贴到下面（也可以粘贴 cookies.txt 文件的内容），按“确定”。"));
  steps->setObjectName(QStringLiteral("steps"));
  layout->addWidget(steps);

  auto* field = new QPlainTextEdit(dialog);
  field->setObjectName(QStringLiteral("cookieText"));
  field->setPlaceholderText(QString::fromUtf8("a=1; b=2  或  cookies.txt 的内容"));
  field->setTabChangesFocus(true);
  layout->addWidget(field);

  auto* status = new QLabel(dialog);
  status->setObjectName(QStringLiteral("status"));
  status->setWordWrap(true);
  status->setVisible(false);
  layout->addWidget(status);

  auto* remember = new QCheckBox(QString::fromUtf8("记住（保存在本机，仅当前用户可读）"), dialog);
  remember->setObjectName(QStringLiteral("remember"));
  layout->addWidget(remember);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  buttons->setObjectName(QStringLiteral("buttons"));
  auto* fromFile =
      buttons->addButton(QString::fromUtf8("从文件导入…"), QDialogButtonBox::ActionRole);
  fromFile->setObjectName(QStringLiteral("fromFile"));
  auto* fromBrowser =
      buttons->addButton(QString::fromUtf8("从浏览器读取…"), QDialogButtonBox::ActionRole);
  fromBrowser->setObjectName(QStringLiteral("fromBrowser"));
  auto* clear = buttons->addButton(QString::fromUtf8("清除"), QDialogButtonBox::ResetRole);
  clear->setObjectName(QStringLiteral("clear"));
  QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
  ok->setText(QString::fromUtf8("确定"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("取消"));
  layout->addWidget(buttons);
  // From the field, Tab goes to 记住 and then to 确定.
  QWidget::setTabOrder(field, remember);
  QWidget::setTabOrder(remember, ok);

  QObject::connect(fromFile, &QPushButton::clicked, dialog,
                   [dialog, field, status] { ReadFileIntoField(dialog, field, status); });
  QObject::connect(fromBrowser, &QPushButton::clicked, dialog, [dialog, remember, status, buttons] {
    ChooseBrowserProfileToRead(dialog, remember, status, buttons);
  });
  QObject::connect(clear, &QPushButton::clicked, dialog, [status] { Clear(status); });
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [dialog, field, remember, status] {
    if (Import(dialog, field, remember, status)) dialog->accept();
  });
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  dialog->resize(520, 360);
  return dialog;
}

bool AskForLoginCookies() {
  auto imported = std::make_shared<std::atomic<bool>>(false);
  const bool closed =
      platform::HandOverToGuiThread([imported](const std::function<void()>& finish) {
        QDialog* dialog = CreateLoginCookieDialog(nullptr);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(dialog, &QDialog::finished, dialog, [imported, finish](int result) {
          *imported = result == QDialog::Accepted;
          finish();
        });
        dialog->open();
        dialog->raise();
        dialog->activateWindow();
      });
  return closed && *imported;
}

GuiArguments ReadGuiArguments(int argc, char** argv) {
  GuiArguments arguments;
  const struct {
    std::string_view name;
    std::optional<std::string> GuiArguments::*field;
    const char* missing;
  } options[] = {
      {"--cookies", &GuiArguments::cookiesFile, "--cookies 后面需要一个 cookies.txt 文件名"},
      {"--cookies-from-browser", &GuiArguments::cookiesFromBrowser,
       "--cookies-from-browser 后面需要浏览器的名称（firefox、chromium、chrome、brave、edge、"
       "vivaldi 或 opera）"},
  };
  std::vector<std::string_view> given;
  for (int i = 1; i < argc && argv != nullptr && argv[i] != nullptr; ++i) {
    given.emplace_back(argv[i]);
  }
  for (std::size_t i = 0; i < given.size(); ++i) {
    for (const auto& option : options) {
      const std::optional<std::string_view> value = ReadOptionValue(given, i, option.name);
      if (!value) continue;
      if (value->empty()) {
        (arguments.*option.field).reset();
        arguments.error = option.missing;
        return arguments;
      }
      arguments.*option.field = std::string(*value);
      break;
    }
  }
  return arguments;
}

void LoadStartupCookies(const GuiArguments& arguments) {
  const std::int64_t now = Now();
  const SavedCookies saved = LoadSavedCookies(now);
  if (saved.found && saved.import.error.empty()) {
    // Not looked at: ParseCookieText has read each cookie as the store reads it (cookie_import.h),
    // so the store takes them all.
    (void)StoreCookies(saved.import.cookies, now);
  } else if (saved.found) {
    QMessageBox::warning(nullptr, QString::fromUtf8(kTitle), FromGbk(saved.import.error));
  }
  if (!arguments.error.empty()) {
    QMessageBox::warning(nullptr, QString::fromUtf8(kTitle), QString::fromUtf8(arguments.error));
  }
  if (arguments.cookiesFile) {
    const CookieImport import = ImportCookieFile(*arguments.cookiesFile, now);
    if (!import.error.empty()) {
      // An argument that may be cookie text itself is not shown: its value may be a login.
      const QString named =
          MayBeCookieText(*arguments.cookiesFile)
              ? QString::fromUtf8(
                    "--cookies 的参数（像是Cookie文本，不显示；请把它存入文件并给出文件名）")
              : QString::fromLocal8Bit(*arguments.cookiesFile);
      QMessageBox::warning(nullptr, QString::fromUtf8(kTitle),
                           named + QString::fromUtf8("：") + FromGbk(import.error));
    }
  }
  if (arguments.cookiesFromBrowser) {
    const BrowserCookies read = ImportCookiesFromBrowser(*arguments.cookiesFromBrowser, now);
    if (!read.import.error.empty()) {
      QMessageBox::warning(nullptr, QString::fromUtf8(kTitle),
                           QString::fromUtf8("--cookies-from-browser ") +
                               QString::fromLocal8Bit(*arguments.cookiesFromBrowser) +
                               QString::fromUtf8("：") + FromGbk(read.import.error));
    }
  }
}

}  // namespace zorvane
