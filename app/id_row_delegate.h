// How 列表框1 draws its rows.
#pragma once

#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QString>
#include <QStyle>
#include <QStyledItemDelegate>

namespace zorvane {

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

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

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

}  // namespace zorvane
