// Taking ids out of 列表框1 of the real main window: through the real clipboard, and into real
// files through the real save dialog, answered by the test.
#include "app/list_copy.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/main_window.h"
#include "app/main_window_controls.h"
#include "app/search_table.h"
#include "app/seller_list.h"
#include "app/seller_table.h"
#include "platform/windows/gui_services.h"
#include "tests/support/scoped_environment.h"

namespace zorvane {
namespace {

using testing_support::ScopedEnvironment;

// Answers the modal windows that a command opens, in turn, one step each. A step runs from the
// event loop, not from inside the timer that found its window, so that a step whose answer opens
// another modal window (which runs a loop of its own) leaves the next window to the next step.
// A modal window beyond the steps is closed and its text kept, so that it fails the test rather
// than hang it.
class ModalAnswers {
 public:
  using Step = std::function<void(QWidget*)>;
  explicit ModalAnswers(std::vector<Step> steps) : steps_(std::move(steps)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || seen_.contains(modal)) return;
      seen_ << modal;
      if (answered_ == steps_.size()) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        unexpected_ << (box != nullptr ? box->text() : QString(modal->metaObject()->className()));
        QTimer::singleShot(0, modal, [modal] { modal->close(); });
        return;
      }
      QTimer::singleShot(0, modal, [step = steps_[answered_], modal] { step(modal); });
      ++answered_;
    });
    timer_.start(5);
  }
  [[nodiscard]] std::size_t Answered() const { return answered_; }
  [[nodiscard]] const QStringList& Unexpected() const { return unexpected_; }

 private:
  std::vector<Step> steps_;
  std::size_t answered_ = 0;
  QStringList unexpected_;
  QList<QPointer<QWidget>> seen_;  // a window that is gone drops out (its address may return)
  QTimer timer_;
};

// Steps: the save dialog, answered with `path` typed into its name box as a user types it; a
// box, answered with `button`.
ModalAnswers::Step SaveAs(const QString& path, QString* proposed = nullptr) {
  return [path, proposed](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
    if (proposed != nullptr) *proposed = dialog->selectedFiles().value(0);
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(path);
    static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, as its Save button does
  };
}
// The save dialog, its type chosen as a user chooses it in the list of types (the `index`th),
// then answered with `name` as SaveAs does; `shown` gets the name the dialog then proposes.
ModalAnswers::Step SaveAsType(int index, const QString& name, QString* shown = nullptr) {
  return [index, name, shown](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    types->setCurrentIndex(index);
    emit types->activated(index);
    emit types->textActivated(types->currentText());
    if (shown != nullptr) {
      *shown = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
    }
    SaveAs(name)(modal);
  };
}
ModalAnswers::Step Cancel() {
  return [](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); };
}
ModalAnswers::Step Press(QMessageBox::StandardButton button, QString* text = nullptr) {
  return [button, text](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr) << modal->metaObject()->className();
    if (text != nullptr) *text = box->text();
    box->button(button)->click();
  };
}

QByteArray Contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

QStringList FilesIn(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

constexpr const char* kFolderVariable = "ZORVANE_TEST_EXPORT_FOLDER";

// The file mode creation mask, set while the object lives.
class ScopedUmask {
 public:
  explicit ScopedUmask(::mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  ::mode_t old_;
};

class ListCopyTest : public testing::Test {
 protected:
  void SetUp() override {
    window_ = CreateMainWindow();
    ASSERT_TRUE(window_);
    list_ = window_->findChild<QListWidget*>(QString::fromUtf8("列表框1"));
    ASSERT_NE(list_, nullptr);
    keyword_ = window_->findChild<QLineEdit*>(QString::fromUtf8("编辑框1"));
    ASSERT_NE(keyword_, nullptr);
    // What a search leaves: ids in reverse page order, repeats, empty items for missing ids.
    for (const char* id : {"東方_01", "", "tb123", "東方_01", "moon-7", "", "tb123"}) {
      list_->addItem(QString::fromUtf8(id));
    }
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // The child process of a death test runs the test again from the start, SetUp included,
    // and works in its parent's folder, which the parent names in the environment.
    if (const char* parents = std::getenv(kFolderVariable)) {
      folder_ = QString::fromUtf8(parents);
      return;
    }
    char pattern[] = "/tmp/zorvane-export.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = QString::fromUtf8(pattern);
  }
  void TearDown() override {
    // A folder the test locked is opened again so that it can go.
    for (const QString& sub : FilesIn(folder_)) ::chmod(QDir(folder_).filePath(sub).toUtf8(), 0755);
    QDir(folder_).removeRecursively();
  }

  QAction* Command(const char* utf8Text) {
    for (QAction* action : list_->actions()) {
      if (action->text() == QString::fromUtf8(utf8Text)) return action;
    }
    return nullptr;
  }
  // Runs "导出到文件…" with its modal windows answered by `steps`; gives how many were answered.
  std::size_t Export(std::vector<ModalAnswers::Step> steps) {
    ModalAnswers answers(std::move(steps));
    QAction* exportIds = Command("导出到文件…");
    EXPECT_NE(exportIds, nullptr);
    if (exportIds != nullptr) exportIds->trigger();
    EXPECT_EQ(answers.Unexpected(), QStringList());
    return answers.Answered();
  }
  // The failing exports run in a child process of their own (a death test), which may give up
  // root's rights or have its file size limited; the parent then looks at what is left on disk.
  // The child prints the failure box's text and exits with 0 once the dialog, the question
  // whether to replace the earlier file and the failure box have all been answered.
  [[noreturn]] void ExportExpectingAFailureBox(const QString& target,
                                               const std::function<void()>& beforeWriting,
                                               const std::function<void()>& afterWriting) {
    QString failure;
    beforeWriting();
    const std::size_t answered =
        Export({SaveAs(target), Press(QMessageBox::Yes), Press(QMessageBox::Ok, &failure)});
    afterWriting();
    std::fprintf(stderr, "box: %s\n", failure.toUtf8().constData());
    std::fprintf(stderr, "answered: %zu\n", answered);
    std::exit(answered == 3 ? 0 : 1);
  }
  QString Path(const char* utf8Name) const {
    return QDir(folder_).filePath(QString::fromUtf8(utf8Name));
  }

  std::unique_ptr<QWidget> window_;
  QListWidget* list_ = nullptr;
  QLineEdit* keyword_ = nullptr;
  QString folder_;
};

TEST_F(ListCopyTest, ContextMenuCopiesEveryIdOnceInListOrder) {
  ASSERT_EQ(list_->contextMenuPolicy(), Qt::ActionsContextMenu);
  ASSERT_EQ(list_->actions().size(), 5);
  EXPECT_EQ(list_->actions().at(0)->text(), QString::fromUtf8("复制全部旺旺"));
  EXPECT_EQ(list_->actions().at(1)->text(), QString::fromUtf8("复制卖家表格"));
  EXPECT_EQ(list_->actions().at(2)->text(), QString::fromUtf8("导出到文件…")) << "below copying";
  EXPECT_EQ(list_->actions().at(3)->text(), QString::fromUtf8("登录Cookie…")) << "below saving";
  EXPECT_EQ(list_->actions().at(4)->text(), QString::fromUtf8("从保存的页面导入…")) << "last";
  QAction* copyAll = Command("复制全部旺旺");
  ASSERT_NE(copyAll, nullptr);
  copyAll->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("東方_01\ntb123\nmoon-7\n"));
  EXPECT_EQ(list_->count(), 7) << "the list itself is left as it was";

  list_->clear();
  copyAll->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString()) << "an empty list copies nothing";
}

TEST_F(ListCopyTest, CtrlCCopiesTheSelectedIdAndDoubleClickDoesNothing) {
  list_->setFocus();
  QTest::keyClick(list_, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before")) << "nothing selected";

  list_->setCurrentRow(4);
  QTest::keyClick(list_, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("moon-7"));

  const QRect item = list_->visualItemRect(list_->item(2));
  QTest::mouseDClick(list_->viewport(), Qt::LeftButton, {}, item.center());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("moon-7"));
  EXPECT_EQ(list_->count(), 7);
}

TEST_F(ListCopyTest, ExportIsDisabledWhileTheListIsEmpty) {
  QAction* exportIds = Command("导出到文件…");
  ASSERT_NE(exportIds, nullptr);
  EXPECT_TRUE(exportIds->isEnabled());
  list_->clear();
  EXPECT_FALSE(exportIds->isEnabled()) << "cleared";
  platform::AppendItem(mainWindow.列表框1, Text("tb1"));
  EXPECT_TRUE(exportIds->isEnabled()) << "an id appended as a search appends it";
  platform::ClearList(mainWindow.列表框1);
  EXPECT_FALSE(exportIds->isEnabled()) << "cleared as a search clears it";
  EXPECT_EQ(Export({Cancel()}), 0u) << "a disabled command opens no dialog";

  const std::unique_ptr<QWidget> fresh = CreateMainWindow();
  auto* freshList = fresh->findChild<QListWidget*>(QString::fromUtf8("列表框1"));
  EXPECT_FALSE(freshList->actions().at(2)->isEnabled()) << "a new window's list is empty";
}

TEST(ExportFileNameTest, KeywordAndDateMakeAFileName) {
  const QDate day(2026, 12, 12);
  const QString cjk40 = QString::fromUtf8("连").repeated(40);  // 120 bytes of UTF-8
  struct Case {
    const char* label;
    QString keyword;
    QString expected;
  };
  const Case cases[] = {
      {"a keyword as it is", QString::fromUtf8("连衣裙"),
       QString::fromUtf8("旺旺-连衣裙-2026-12-12.txt")},
      {"a slash cannot stand in a file name", QStringLiteral("a/b"),
       QString::fromUtf8("旺旺-a_b-2026-12-12.txt")},
      {"neither can Windows' reserved characters", QStringLiteral("a\\:*?\"<>|b"),
       QString::fromUtf8("旺旺-a________b-2026-12-12.txt")},
      {"nor control characters", QStringLiteral("a\tb\nc") + QChar(0x7F),
       QString::fromUtf8("旺旺-a_b_c_-2026-12-12.txt")},
      {"dots and spaces stay", QStringLiteral(".. x"),
       QString::fromUtf8("旺旺-.. x-2026-12-12.txt")},
      {"an empty keyword leaves its part out", QString(), QString::fromUtf8("旺旺-2026-12-12.txt")},
      {"a long keyword is cut to a 255-byte name, never inside a character", cjk40 + cjk40,
       QString::fromUtf8("旺旺-") + cjk40 + QString::fromUtf8("连").repeated(37) +
           QStringLiteral("-2026-12-12.txt")},
      {"nor inside a surrogate pair", QStringLiteral("x").repeated(230) + QString::fromUtf8("😀😀"),
       QString::fromUtf8("旺旺-") + QStringLiteral("x").repeated(230) +
           QStringLiteral("-2026-12-12.txt")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const QString name = ExportFileName(c.keyword, day);
    EXPECT_EQ(name, c.expected);
    EXPECT_LE(name.toUtf8().size(), 255);
  }
}

TEST_F(ListCopyTest, ExportWritesEveryIdOnceAsUtf8LinesAndReplacesAnEarlierFileWhole) {
  // The dialog proposes the name in the documents folder of this (made-up) home.
  const QByteArray home = QDir(folder_).filePath(QStringLiteral("home")).toUtf8();
  ASSERT_TRUE(QDir().mkpath(QString::fromUtf8(home + "/Documents")));
  const ScopedEnvironment madeUpHome("HOME", home.constData());
  keyword_->setText(QStringLiteral("a/b"));
  const ScopedUmask usualMask(022);

  QString proposed;
  const QString target = Path("ids.txt");
  const QString before = QString::fromUtf8(home + "/Documents/") +
                         ExportFileName(QStringLiteral("a/b"), QDate::currentDate());
  EXPECT_EQ(Export({SaveAs(target, &proposed)}), 1u);
  const QString after = QString::fromUtf8(home + "/Documents/") +
                        ExportFileName(QStringLiteral("a/b"), QDate::currentDate());
  EXPECT_TRUE(proposed == before || proposed == after) << proposed.toStdString();
  EXPECT_EQ(Contents(target), QByteArray("東方_01\ntb123\nmoon-7\n"));
  struct stat info {};
  ASSERT_EQ(::stat(target.toUtf8(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u) << "an ordinary file, not a private temporary one";
  EXPECT_EQ(FilesIn(folder_), QStringList({"home", "ids.txt"})) << "nothing else left behind";

  // Over the earlier file, once its replacement is confirmed: the new ids, whole.
  list_->clear();
  list_->addItem(QStringLiteral("only"));
  QString question;
  EXPECT_EQ(Export({SaveAs(target), Press(QMessageBox::Yes, &question)}), 2u);
  EXPECT_TRUE(question.contains(QStringLiteral("ids.txt"))) << question.toStdString();
  EXPECT_EQ(Contents(target), QByteArray("only\n"));
  // Cancelled, nothing is written.
  list_->addItem(QStringLiteral("more"));
  EXPECT_EQ(Export({Cancel()}), 1u);
  EXPECT_EQ(Contents(target), QByteArray("only\n"));
  EXPECT_EQ(FilesIn(folder_), QStringList({"home", "ids.txt"}));
}

// The search's table as a search leaves it: texts that a spreadsheet would run, quote or split,
// a seller id and a shop where the page's format has them.
std::vector<SellerRow> SearchRows() {
  const std::string found = "2026-12-12T21:30:05Z";
  return {
      {"连衣裙", 1, 40, "東方_01", "2206823541723", "好店,第一", found},
      {"连衣裙", 1, 39, "=1+1", "", "say \"hi\"", found},
      {"连衣裙", 2, 1, "-小店-", "", "line\nbreak", "2026-12-12T21:30:07Z"},
  };
}

// Every row of a CSV table read back; a fault in it fails the test.
std::vector<SellerRow> CsvRows(const QByteArray& bytes) {
  std::vector<SellerRow> rows;
  EXPECT_EQ(
      ReadSellerTable(bytes.toStdString(), [&rows](const SellerRow& row) { rows.push_back(row); }),
      "");
  return rows;
}

// What a workbook holds as Python's zipfile and XML reader find it: each sheet's name and then its
// rows, a cell's text or number each, cells parted by a tab, rows by a line feed.
std::string WorkbookText(const QString& path) {
  const std::string script = R"(
import sys, zipfile, xml.etree.ElementTree as ET
z = zipfile.ZipFile(sys.argv[1])
names = [e.get("name") for e in ET.fromstring(z.read("xl/workbook.xml")).iter() if e.tag.endswith("}sheet")]
for i, name in enumerate(names, 1):
    print("sheet", name)
    for row in ET.fromstring(z.read("xl/worksheets/sheet%d.xml" % i)).iter():
        if row.tag.endswith("}row"):
            cells = {}
            for c in row:
                letters = c.get("r").rstrip("0123456789")
                column = sum((ord(x) - 64) * 26 ** k for k, x in enumerate(reversed(letters)))
                cells[column] = "".join(t.text or "" for t in c.iter() if t.tag.endswith(("}t", "}v")))
            print("\t".join(cells.get(k, "") for k in range(1, max(cells) + 1)))
)";
  const std::string command = "python3 -c '" + script + "' '" + path.toStdString() + "' 2>&1";
  std::string text;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
    ::pclose(pipe);
  }
  return text;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

TEST_F(ListCopyTest, ExportSavesTheSearchsTableAsCsvOrXlsxByTheNamesEnding) {
  ClearSearchTable();
  for (const SellerRow& row : SearchRows()) AddToSearchTable(row);
  const ScopedUmask usualMask(022);

  // A name ending in .csv: the table, whatever the chosen type.
  const QString csv = Path("sellers.csv");
  EXPECT_EQ(Export({SaveAs(csv)}), 1u);
  const QByteArray bytes = Contents(csv);
  EXPECT_TRUE(
      bytes.startsWith("\xEF\xBB\xBFkeyword,page,position,nick,seller_id,shop,found,"
                       "item_id,title,price,sales,location,item_url,shop_url,advertised\r\n"));
  EXPECT_TRUE(bytes.contains("\r\n连衣裙,1,39,'=1+1,,\"say \"\"hi\"\"\",")) << "defused and quoted";
  EXPECT_EQ(CsvRows(bytes), SearchRows());
  struct stat info {};
  ASSERT_EQ(::stat(csv.toUtf8(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u) << "an ordinary file, not a private temporary one";

  // The proposed name takes the chosen type's ending, and a name typed without an ending gets
  // it too; the list itself goes on as ids.
  keyword_->setText(QString::fromUtf8("连衣裙"));
  QString proposed;
  EXPECT_EQ(Export({SaveAsType(1, Path("typed"), &proposed)}), 1u);
  EXPECT_TRUE(proposed.startsWith(QString::fromUtf8("旺旺-连衣裙-")) &&
              proposed.endsWith(QStringLiteral(".csv")))
      << proposed.toStdString();
  EXPECT_EQ(CsvRows(Contents(Path("typed.csv"))), SearchRows());
  EXPECT_EQ(Export({SaveAsType(0, Path("ids"))}), 1u);
  EXPECT_EQ(Contents(Path("ids.txt")), QByteArray("東方_01\ntb123\nmoon-7\n"));

  // Over an earlier file, once its replacement is confirmed: a workbook with the table alone,
  // every text a text cell.
  const QString xlsx = Path("sellers.xlsx");
  WriteFile(xlsx, "earlier\n");
  EXPECT_EQ(Export({SaveAsType(2, Path("sellers")), Press(QMessageBox::Yes)}), 2u);
  EXPECT_EQ(WorkbookText(xlsx),
            "sheet sellers\n"
            "keyword\tpage\tposition\tnick\tseller_id\tshop\tfound\titem_id\ttitle\tprice\tsales\t"
            "location\titem_url\tshop_url\tadvertised\n"
            "连衣裙\t1\t40\t東方_01\t2206823541723\t好店,第一\t2026-12-12T21:30:05Z\n"
            "连衣裙\t1\t39\t=1+1\t\tsay \"hi\"\t2026-12-12T21:30:05Z\n"
            "连衣裙\t2\t1\t-小店-\t\tline\nbreak\t2026-12-12T21:30:07Z\n");
  EXPECT_EQ(FilesIn(folder_), QStringList({"ids.txt", "sellers.csv", "sellers.xlsx", "typed.csv"}))
      << "nothing else left behind";

  // The table of a new search: cleared, then its rows.
  ClearSearchTable();
  AddToSearchTable(SearchRows().back());
  EXPECT_EQ(Export({SaveAs(csv), Press(QMessageBox::Yes)}), 2u);
  EXPECT_EQ(CsvRows(Contents(csv)), std::vector<SellerRow>{SearchRows().back()});
}

// The search's rows with the item's fields: one seller twice, a formula for a nick, a price that
// is a plain number and sales that are not.
std::vector<SellerRow> ItemRows() {
  std::vector<SellerRow> rows = SearchRows();
  rows[0].price = "128.00";
  rows[0].sales = "1000+人付款";
  rows[0].location = "浙江 杭州";
  rows[0].shopUrl = "//store.taobao.com/shop/view_shop.htm?user_number_id=7";
  rows.push_back(rows[0]);
  rows.back().page = 2;
  rows.back().position = 5;
  rows.back().found = "2026-12-12T21:30:09Z";
  return rows;
}

TEST_F(ListCopyTest, CopyingTheSellerListGivesOneTabbedLineASellerWithItsHeader) {
  ClearSearchTable();
  for (const SellerRow& row : ItemRows()) AddToSearchTable(row);
  QAction* copySellers = Command("复制卖家表格");
  ASSERT_NE(copySellers, nullptr);
  copySellers->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            QString::fromUtf8(
                "nick\tseller_id\tshop\tshop_url\tlocation\titems\tkeywords\tfirst_found\t"
                "best_position\n"
                "東方_01\t2206823541723\t好店,第一\t"
                "//store.taobao.com/shop/view_shop.htm?user_number_id=7\t浙江 杭州\t2\t连衣裙\t"
                "2026-12-12T21:30:05Z\t第1页第40位\n"
                "'=1+1\t\tsay \"hi\"\t\t\t1\t连衣裙\t2026-12-12T21:30:05Z\t第1页第39位\n"
                "'-小店-\t\tline break\t\t\t1\t连衣裙\t2026-12-12T21:30:07Z\t第2页第1位\n"));
  EXPECT_EQ(SellerListForCopy(ItemRows()), QGuiApplication::clipboard()->text());
  ClearSearchTable();
  copySellers->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            QString::fromUtf8("nick\tseller_id\tshop\tshop_url\tlocation\titems\tkeywords\t"
                              "first_found\tbest_position\n"))
      << "no search: the header alone";
}

TEST_F(ListCopyTest, ExportSavesTheSellerListAsCsvOrXlsxWhenItsTypeIsChosen) {
  ClearSearchTable();
  for (const SellerRow& row : ItemRows()) AddToSearchTable(row);
  SellerList list;
  for (const SellerRow& row : ItemRows()) list.Add(row);
  // A name typed without an ending gets .csv; with .xlsx, a workbook of the sheet 卖家 alone.
  QString proposed;
  EXPECT_EQ(Export({SaveAsType(3, Path("卖家"), &proposed)}), 1u);
  EXPECT_TRUE(proposed.endsWith(QStringLiteral(".csv"))) << proposed.toStdString();
  EXPECT_EQ(Contents(Path("卖家.csv")).toStdString(), FormatSellerList(list.Sorted()));
  EXPECT_EQ(Export({SaveAsType(3, Path("卖家.xlsx"))}), 1u);
  EXPECT_EQ(WorkbookText(Path("卖家.xlsx")),
            "sheet 卖家\n"
            "nick\tseller_id\tshop\tshop_url\tlocation\titems\tkeywords\tfirst_found\t"
            "best_position\n"
            "東方_01\t2206823541723\t好店,第一\t"
            "//store.taobao.com/shop/view_shop.htm?user_number_id=7\t浙江 杭州\t2\t连衣裙\t"
            "2026-12-12T21:30:05Z\t第1页第40位\n"
            "=1+1\t\tsay \"hi\"\t\t\t1\t连衣裙\t2026-12-12T21:30:05Z\t第1页第39位\n"
            "-小店-\t\tline\nbreak\t\t\t1\t连衣裙\t2026-12-12T21:30:07Z\t第2页第1位\n");
  // The table's own types still save the rows, a plain-number price as a number cell.
  EXPECT_EQ(Export({SaveAsType(2, Path("rows"))}), 1u);
  const std::string rows = WorkbookText(Path("rows.xlsx"));
  EXPECT_NE(rows.find("\t128\t1000+人付款\t浙江 杭州\t"), std::string::npos) << rows;
  EXPECT_EQ(FilesIn(folder_), QStringList({"rows.xlsx", "卖家.csv", "卖家.xlsx"}))
      << "nothing else left behind";
}

TEST_F(ListCopyTest, ExportIntoAFolderWithoutWritePermissionShowsWhyAndKeepsTheEarlierFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Root may write anywhere, so the child gives root's rights up and runs as nobody (65534):
  // the folder's mode bits then hold for it as for any user.
  const QString locked = Path("locked");
  ASSERT_TRUE(QDir().mkpath(locked));
  const QString target = QDir(locked).filePath(QString::fromUtf8("旺旺.txt"));
  WriteFile(target, "earlier\n");
  // The earlier file is the user's own, in a folder the user may not write.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(target.toUtf8(), 65534, 65534), 0);
  }
  ASSERT_EQ(::chmod(folder_.toUtf8(), 0755), 0);
  ASSERT_EQ(::chmod(locked.toUtf8(), 0555), 0);
  const auto dropRights = [] {
    if (::geteuid() != 0) return;
    if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
        ::setresuid(65534, 65534, 65534) != 0) {
      std::perror("giving up root's rights");
      std::exit(2);
    }
  };
  const std::string expected =
      "box: 无法写入文件“" + target.toStdString() + "”：\n" + std::strerror(EACCES);
  const ScopedEnvironment parentsFolder(kFolderVariable, folder_.toUtf8());
  EXPECT_EXIT(ExportExpectingAFailureBox(target, dropRights, [] {}), testing::ExitedWithCode(0),
              expected);
  EXPECT_EQ(FilesIn(locked), QStringList(QString::fromUtf8("旺旺.txt"))) << "nothing left behind";
  EXPECT_EQ(Contents(target), QByteArray("earlier\n"));
}

TEST_F(ListCopyTest, ExportThatFailsWhileWritingShowsWhyAndKeepsTheEarlierFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child may write files of 8 bytes at most: writing the ids fails part way, after the
  // new file has been made, with EFBIG (the signal it would also get is ignored).
  const QString target = Path("旺旺.txt");
  WriteFile(target, "earlier\n");
  static rlimit saved{};
  const auto limit = [] {
    std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 8;
    ::setrlimit(RLIMIT_FSIZE, &small);
  };
  const auto unlimit = [] { ::setrlimit(RLIMIT_FSIZE, &saved); };  // for the child's own output
  const std::string expected =
      "box: 无法写入文件“" + target.toStdString() + "”：\n" + std::strerror(EFBIG);
  const ScopedEnvironment parentsFolder(kFolderVariable, folder_.toUtf8());
  EXPECT_EXIT(ExportExpectingAFailureBox(target, limit, unlimit), testing::ExitedWithCode(0),
              expected);
  EXPECT_EQ(FilesIn(folder_), QStringList(QString::fromUtf8("旺旺.txt"))) << "nothing left behind";
  EXPECT_EQ(Contents(target), QByteArray("earlier\n"));
}

}  // namespace
}  // namespace zorvane

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // The save dialog keeps its state in the user's configuration (QtProject.conf), written when
  // the application ends: into a folder of this program's own, which a death test's child
  // inherits, rather than the user's.
  constexpr const char* kConfigPrefix = "/tmp/zorvane-list-test-config.";
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const bool inherited =
      config != nullptr && std::strncmp(config, kConfigPrefix, std::strlen(kConfigPrefix)) == 0;
  std::string folder = inherited ? config : std::string(kConfigPrefix) + "XXXXXX";
  if (!inherited && mkdtemp(folder.data()) == nullptr) return 2;
  setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  int result = 0;
  {
    QApplication application(argc, argv);
    result = RUN_ALL_TESTS();
  }
  if (!inherited) QDir(QString::fromStdString(folder)).removeRecursively();
  return result;
}
