#include "app/main_window.h"

#include <QAbstractItemView>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <new>

#include "app/id_row_delegate.h"
#include "app/import_command.h"
#include "app/list_copy.h"
#include "app/main_window_controls.h"
#include "app/search_worker.h"
#include "platform/gui/gui_widgets.h"
#include "platform/windows/gui_services.h"

namespace zorvane {
namespace {

const Text kKeywordLabel("\xC9\xCC\xC6\xB7\xB9\xD8\xBC\xFC\xB4\xCA\xA3\xBA");  // 商品关键词：
const Text kMoreSoftware(
    "\xB5\xE3\xBB\xF7\xCF\xC2\xD4\xD8\xB8\xFC\xB6\xE0\xC8\xED\xBC\xFE");  // 点击下载更多软件

template <typename Widget>
Widget* Place(QWidget* window, const char16_t* name, int left, int top, int width, int height) {
  auto* widget = new Widget(window);  // the window owns its controls
  widget->setObjectName(QString::fromUtf16(name));
  widget->setGeometry(left, top, width, height);
  return widget;
}

QLabel* MakeLabel(QWidget* window, const char16_t* name, QRect place, Qt::Alignment horizontal,
                  platform::Control control) {
  auto* label = Place<QLabel>(window, name, place.x(), place.y(), place.width(), place.height());
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(false);
  label->setAlignment(horizontal | Qt::AlignVCenter);
  label->setFocusPolicy(Qt::NoFocus);
  platform::AttachWidget(control, label);
  return label;
}

QPushButton* MakeButton(QWidget* window, const char16_t* name, QRect place,
                        platform::Control control) {
  auto* button =
      Place<QPushButton>(window, name, place.x(), place.y(), place.width(), place.height());
  button->setAutoDefault(false);
  button->setDefault(false);
  button->setFocusPolicy(Qt::StrongFocus);
  platform::AttachWidget(control, button);
  return button;
}

QIcon ProgramIcon() {
  // Read as PNG with no guessing: left to guess, Qt loads every image format plugin (and
  // their libraries) at start-up.
  QIcon icon;
  for (const int size : {16, 32, 48}) {
    QImageReader reader(QStringLiteral(":/zorvane/icons/zorvane-%1.png").arg(size), "png");
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

}  // namespace

std::unique_ptr<QWidget> CreateMainWindow() {
  mainWindow = MainWindowControls{};
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return nullptr;
  platform::StartWindowSystem();
  try {
    // The controls first, with their first texts; each widget is attached to its control as it
    // is made, and shows the control from then on.
    const MainWindowControls controls = MakeMainWindowControls();
    using platform::ControlKind;
    using platform::MakeControl;

    auto window = std::make_unique<QWidget>(
        nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                     Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    window->setObjectName(QStringLiteral("zorvane"));
    window->setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    window->setWindowIcon(ProgramIcon());
    platform::AttachWidget(MakeControl(ControlKind::kWindow, kWindowCaption), window.get());
    // Fixed size: the window manager offers neither resizing nor maximising.
    window->setFixedSize(kClientWidth, kClientHeight);
    const QRect area = screen->geometry();
    window->move(area.x() + (area.width() - kOuterWidth) / 2,
                 area.y() + (area.height() - kOuterHeight) / 2);

    // Made in the order of the controls' table, which is also the order of the Tab key.
    MakeLabel(window.get(), u"标签1", {208, 16, 80, 24}, Qt::AlignLeft,
              MakeControl(ControlKind::kLabel, kKeywordLabel));

    auto* keyword = Place<QLineEdit>(window.get(), u"编辑框1", 296, 16, 128, 24);
    keyword->setMaxLength(32767);
    keyword->setFocusPolicy(Qt::StrongFocus);
    platform::AttachWidget(controls.编辑框1, keyword);

    QPushButton* search = MakeButton(window.get(), u"按钮1", {256, 56, 80, 32}, controls.按钮1);
    QObject::connect(search, &QPushButton::clicked, &StartSearch);
    QPushButton* stop = MakeButton(window.get(), u"按钮2", {344, 56, 80, 32}, controls.按钮2);
    QObject::connect(stop, &QPushButton::clicked, &ToggleStopFlag);

    auto* list = Place<QListWidget>(window.get(), u"列表框1", 0, 0, 200, 303);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSortingEnabled(false);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setFocusPolicy(Qt::StrongFocus);
    list->setItemDelegate(new IdRowDelegate(list));
    // Every item is one line of the same font: with uniform sizes the list asks one item for
    // its size, not every item each time it lays them out. It still lays out all of them after
    // every change (QListView has no other way), at a few hundred instructions an item.
    list->setUniformItemSizes(true);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &IgnoreListDoubleClick);
    platform::AttachWidget(controls.列表框1, list);
    AddListCommands(list, keyword);
    AddImportCommand(list);

    MakeLabel(window.get(), u"标签2", {216, 216, 80, 16}, Qt::AlignHCenter, controls.标签2);
    MakeLabel(window.get(), u"标签3", {312, 216, 80, 16}, Qt::AlignHCenter, controls.标签3);

    QPushButton* download = MakeButton(window.get(), u"按钮3", {216, 272, 200, 24},
                                       MakeControl(ControlKind::kButton, kMoreSoftware));
    QObject::connect(download, &QPushButton::clicked, &OpenDownloadPage);

    // The page store: visible and enabled, but beyond the window's right edge.
    auto* page = Place<QPlainTextEdit>(window.get(), u"编辑框2", 672, 160, 8, 16);
    page->setLineWrapMode(QPlainTextEdit::NoWrap);
    page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    page->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    page->setTabChangesFocus(true);
    page->setFocusPolicy(Qt::StrongFocus);
    platform::AttachWidget(controls.编辑框2, page);

    window->show();
    mainWindow = controls;
    return window;
  } catch (const std::bad_alloc&) {
    mainWindow = MainWindowControls{};
    return nullptr;
  }
}

void ToggleStopFlag() {
  const Text caption = platform::ReadCaption(mainWindow.按钮2);
  platform::WriteCaption(mainWindow.按钮2, caption == kStartCaption ? kStopCaption : kStartCaption);
}

void OpenDownloadPage() { platform::OpenInBrowser(kDownloadPage); }

void IgnoreListDoubleClick() {}

}  // namespace zorvane
