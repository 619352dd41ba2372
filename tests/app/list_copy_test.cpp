// Copying ids out of 列表框1 of the real main window, through the real clipboard.
#include "app/list_copy.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "app/main_window.h"

namespace zorvane {
namespace {

class ListCopyTest : public testing::Test {
 protected:
  void SetUp() override {
    window_ = CreateMainWindow();
    ASSERT_TRUE(window_);
    list_ = window_->findChild<QListWidget*>(QString::fromUtf8("列表框1"));
    ASSERT_NE(list_, nullptr);
    // What a search leaves: ids in reverse page order, repeats, empty items for missing ids.
    for (const char* id : {"東方_01", "", "tb123", "東方_01", "moon-7", "", "tb123"}) {
      list_->addItem(QString::fromUtf8(id));
    }
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  }

  QAction* CopyAll() {
    for (QAction* action : list_->actions()) {
      if (action->text() == QString::fromUtf8("复制全部旺旺")) return action;
    }
    return nullptr;
  }

  std::unique_ptr<QWidget> window_;
  QListWidget* list_ = nullptr;
};

TEST_F(ListCopyTest, ContextMenuCopiesEveryIdOnceInListOrder) {
  ASSERT_EQ(list_->contextMenuPolicy(), Qt::ActionsContextMenu);
  QAction* copyAll = CopyAll();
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

}  // namespace
}  // namespace zorvane

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
