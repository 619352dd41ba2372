#include "app/id_row_delegate.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>

namespace zorvane {

QSize IdRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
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

void IdRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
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

}  // namespace zorvane
