#include "app/main_window.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyledItemDelegate>
#include <new>

#include "app/list_copy.h"
#include "platform/gui.h"
#include "search/main_window_controls.h"
#include "search/search_worker.h"

namespace zorvane {
namespace {

const Text kKeywordLabel("\xC9\xCC\xC6\xB7\xB9\xD8\xBC\xFC\xB4\xCA\xA3\xBA");  // 商品关键词：
const Text kInitialKeyword("KQ");
const Text kSearchCaption("\xCB\xD1\xCB\xF7\xCD\xFA\xCD\xFA");            // 搜索旺旺
const Text kPageCount("\xD2\xBB\xB9\xB2\x30\xD2\xB3");                    // 一共0页
const Text kCurrentPage("\xB5\xB1\xC7\xB0\xB2\xE9\xD5\xD2\x30\xD2\xB3");  // 当前查找0页
const Text kMoreSoftware(
    "\xB5\xE3\xBB\xF7\xCF\xC2\xD4\xD8\xB8\xFC\xB6\xE0\xC8\xED\xBC\xFE");  // 点击下载更多软件

platform::Control AsControl(QWidget* widget) { return reinterpret_cast<platform::Control>(widget); }

// Draws the rows of 列表框1. Every row is one pixel taller than the font's default item height:
// the height the style gives a one-line item of the list's font holding Latin letters and a
// Chinese character (whose glyph may come from a fallback font with taller lines), whatever the
// item's own text. With uniform item sizes the list asks its first item only, so a height taken
// from the item would let the first id appended set every row.
//
// A row in its plain state (not selected, not current, not under the mouse) is drawn by the style
// once, into a pixmap on the list's background, and copied from there while it stays in sight: a
// search has the rows in sight painted again after every page, and laying out and shaping an id's
// text each time costs far more than the copy. The copies are dropped when anything they were
// drawn with changes (size, font, palette, style, the window's active state, the screen's pixel
// ratio), and all at once when there are more than a few screenfuls of them.
class IdRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QWidget* widget = option.widget;
    const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    const int width = style->sizeFromContents(QStyle::CT_ItemViewItem, &item, {}, widget).width();
    if (style != heightStyle_ || item.font != heightFont_ || height_ < 0) {
      item.text = QString::fromUtf8("Ag旺");
      item.features |= QStyleOptionViewItem::HasDisplay;
      height_ = style->sizeFromContents(QStyle::CT_ItemViewItem, &item, {}, widget).height() + 1;
      heightStyle_ = style;
      heightFont_ = item.font;
    }
    return {width, height_};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QStyle::State drawnEachTime = QStyle::State_Selected | QStyle::State_HasFocus |
                                        QStyle::State_MouseOver | QStyle::State_Editing;
    const QPalette::ColorGroup group = !(item.state & QStyle::State_Enabled)  ? QPalette::Disabled
                                       : !(item.state & QStyle::State_Active) ? QPalette::Inactive
                                                                              : QPalette::Active;
    const QBrush background = item.palette.brush(group, QPalette::Base);
    if ((item.state & drawnEachTime) || item.features != QStyleOptionViewItem::HasDisplay ||
        item.backgroundBrush.style() != Qt::NoBrush || background.style() != Qt::SolidPattern ||
        item.rect.isEmpty() || painter->device() == nullptr) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    const Look look{item.rect.size(),
                    item.font,
                    item.palette.cacheKey(),
                    item.widget != nullptr ? item.widget->style() : QApplication::style(),
                    item.state & (QStyle::State_Enabled | QStyle::State_Active),
                    painter->device()->devicePixelRatio(),
                    item.displayAlignment,
                    item.direction};
    if (!(look == look_) || rows_.size() >= kKeptRows) {
      rows_.clear();
      look_ = look;
    }
    auto row = rows_.find(item.text);
    if (row == rows_.end()) {
      QPixmap pixmap(look.size * look.pixelRatio);
      pixmap.setDevicePixelRatio(look.pixelRatio);
      pixmap.fill(background.color());
      QPainter rowPainter(&pixmap);
      QStyleOptionViewItem at = option;
      at.rect.moveTo(0, 0);
      QStyledItemDelegate::paint(&rowPainter, at, index);
      rowPainter.end();
      row = rows_.insert(item.text, pixmap);
    }
    painter->drawPixmap(item.rect.topLeft(), *row);
  }

 private:
  // What a row's pixmap was drawn with, besides its text.
  struct Look {
    QSize size;
    QFont font;
    qint64 palette = 0;
    const QStyle* style = nullptr;
    QStyle::State state;
    qreal pixelRatio = 0;
    Qt::Alignment alignment;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    bool operator==(const Look& other) const {
      return size == other.size && font == other.font && palette == other.palette &&
             style == other.style && state == other.state && pixelRatio == other.pixelRatio &&
             alignment == other.alignment && direction == other.direction;
    }
  };
  static constexpr qsizetype kKeptRows = 128;

  mutable const QStyle* heightStyle_ = nullptr;
  mutable QFont heightFont_;
  mutable int height_ = -1;
  mutable Look look_;
  mutable QHash<QString, QPixmap> rows_;
};

template <typename Widget>
Widget* Place(QWidget* window, const char16_t* name, int left, int top, int width, int height) {
  auto* widget = new Widget(window);  // the window owns its controls
  widget->setObjectName(QString::fromUtf16(name));
  widget->setGeometry(left, top, width, height);
  return widget;
}

QLabel* MakeLabel(QWidget* window, const char16_t* name, QRect place, Qt::Alignment horizontal,
                  const Text& caption) {
  auto* label = Place<QLabel>(window, name, place.x(), place.y(), place.width(), place.height());
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(false);
  label->setAlignment(horizontal | Qt::AlignVCenter);
  label->setFocusPolicy(Qt::NoFocus);
  platform::WriteCaption(AsControl(label), caption);
  return label;
}

QPushButton* MakeButton(QWidget* window, const char16_t* name, QRect place, const Text& caption) {
  auto* button =
      Place<QPushButton>(window, name, place.x(), place.y(), place.width(), place.height());
  button->setAutoDefault(false);
  button->setDefault(false);
  button->setFocusPolicy(Qt::StrongFocus);
  platform::WriteCaption(AsControl(button), caption);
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
  try {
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
    platform::WriteCaption(AsControl(window.get()), kWindowCaption);
    // Fixed size: the window manager offers neither resizing nor maximising.
    window->setFixedSize(kClientWidth, kClientHeight);
    const QRect area = screen->geometry();
    window->move(area.x() + (area.width() - kOuterWidth) / 2,
                 area.y() + (area.height() - kOuterHeight) / 2);

    // Created in the order of the controls' table, which is also the order of the Tab key.
    MakeLabel(window.get(), u"标签1", {208, 16, 80, 24}, Qt::AlignLeft, kKeywordLabel);

    auto* keyword = Place<QLineEdit>(window.get(), u"编辑框1", 296, 16, 128, 24);
    keyword->setMaxLength(32767);
    keyword->setFocusPolicy(Qt::StrongFocus);
    platform::WriteContent(AsControl(keyword), kInitialKeyword);

    QPushButton* search = MakeButton(window.get(), u"按钮1", {256, 56, 80, 32}, kSearchCaption);
    QObject::connect(search, &QPushButton::clicked, &StartSearch);
    QPushButton* stop = MakeButton(window.get(), u"按钮2", {344, 56, 80, 32}, kStopCaption);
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
    // Met by the GUI services now, as every control is by its first text: a worker's first
    // change of a control they have not met waits for the GUI thread.
    platform::ClearList(AsControl(list));
    AddListCommands(list, keyword);

    QLabel* pageCount =
        MakeLabel(window.get(), u"标签2", {216, 216, 80, 16}, Qt::AlignHCenter, kPageCount);
    QLabel* currentPage =
        MakeLabel(window.get(), u"标签3", {312, 216, 80, 16}, Qt::AlignHCenter, kCurrentPage);

    QPushButton* download = MakeButton(window.get(), u"按钮3", {216, 272, 200, 24}, kMoreSoftware);
    QObject::connect(download, &QPushButton::clicked, &OpenDownloadPage);

    // The page store: visible and enabled, but beyond the window's right edge.
    auto* page = Place<QPlainTextEdit>(window.get(), u"编辑框2", 672, 160, 8, 16);
    page->setLineWrapMode(QPlainTextEdit::NoWrap);
    page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    page->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    page->setTabChangesFocus(true);
    page->setFocusPolicy(Qt::StrongFocus);
    platform::WriteContent(AsControl(page), Text());

    window->show();
    mainWindow = MainWindowControls{
        .编辑框1 = AsControl(keyword),
        .编辑框2 = AsControl(page),
        .按钮1 = AsControl(search),
        .按钮2 = AsControl(stop),
        .标签2 = AsControl(pageCount),
        .标签3 = AsControl(currentPage),
        .列表框1 = AsControl(list),
    };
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
