#include "platform/gui/out_of_sight_box.h"

#include <QEvent>

#include "platform/gui/qt_text.h"
#include "platform/gui/widget_text.h"

namespace zorvane::platform {
namespace {

// A widget lies in sight unless it lies wholly outside its parent.
bool InSight(const QWidget* widget) {
  const QWidget* parent = widget->parentWidget();
  return parent == nullptr || widget->isWindow() || widget->geometry().intersects(parent->rect());
}

// Fills an out-of-sight box from its control's kept content once it is needed. A child of the
// box, made the first time the box is out of sight when written.
class Filler : public QObject {
 public:
  Filler(QWidget* box, Control control) : QObject(box), box_(box), control_(control) {
    setObjectName(kName);
    box->installEventFilter(this);
    if (QWidget* parent = box->parentWidget()) parent->installEventFilter(this);
  }

  // The filler of `box`, or nullptr. Found by its name: a class without the meta-object macro
  // cannot be told from other children by type.
  static Filler* Of(QWidget* box) {
    return static_cast<Filler*>(box->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly));
  }

  // The box shows nothing of its content until it is needed.
  void Defer() {
    pending_ = true;
    if (!EditTextIsEmpty(box_)) SetOwnEditText(box_, QString());
  }
  void Cancel() { pending_ = false; }

  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    const bool focused = watched == box_ && type == QEvent::FocusIn;
    const bool moved = type == QEvent::Move || type == QEvent::Resize;
    if (pending_ && (focused || (moved && InSight(box_)))) {
      pending_ = false;
      SetOwnEditText(box_, ToQString(ReadContent(control_).View()));
    }
    return false;
  }

 private:
  static inline const QString kName = QStringLiteral("zorvane-out-of-sight-filler");
  QWidget* box_;
  Control control_;
  bool pending_ = false;
};

}  // namespace

void PutEditContent(QWidget* box, Control control, const Text& content) {
  Filler* filler = Filler::Of(box);
  if (box->hasFocus() || InSight(box)) {
    if (filler != nullptr) filler->Cancel();
    SetOwnEditText(box, ToQString(content.View()));
    return;
  }
  if (filler == nullptr) filler = new Filler(box, control);  // the box owns it
  filler->Defer();
}

}  // namespace zorvane::platform
