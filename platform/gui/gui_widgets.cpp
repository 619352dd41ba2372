// The window system's side of the GUI services, over Qt 6 Widgets.
#include "platform/gui/gui_widgets.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTextEdit>
#include <QThread>
#include <QUrl>

#include "platform/gui/gui_handover.h"
#include "platform/gui/out_of_sight_box.h"
#include "platform/gui/own_windows.h"
#include "platform/gui/qt_message_box.h"
#include "platform/gui/qt_text.h"
#include "platform/gui/widget_side.h"
#include "platform/gui/widget_text.h"
#include "platform/windows/window_system.h"

namespace zorvane::platform {
namespace {

// On the GUI thread: makes one change of a control on its widget.
void ApplyToWidget(void* target, Control control, const WidgetChange& change) {
  auto* widget = static_cast<QWidget*>(target);
  switch (change.kind) {
    case WidgetChange::Kind::kCaption:
      SetWidgetCaption(widget, ToQString(change.text.View()));
      break;
    case WidgetChange::Kind::kContent:
      PutEditContent(widget, control, change.text);
      break;
    case WidgetChange::Kind::kDisabled:
      widget->setEnabled(!change.disabled);
      break;
    case WidgetChange::Kind::kClearList:
      if (auto* list = qobject_cast<QListWidget*>(widget)) list->clear();
      break;
    case WidgetChange::Kind::kAppendItem:
      if (auto* list = qobject_cast<QListWidget*>(widget)) {
        auto* item = new QListWidgetItem(ToQString(change.text.View()));  // the list takes it
        item->setData(Qt::UserRole, change.value);
        list->addItem(item);
      }
      break;
  }
}

void ProcessOwnEvents() {
  // Only the GUI thread has a queue; a worker has none, so on a worker this returns at once and
  // never touches the GUI thread's queue, nor the application object.
  if (!IsGuiThread()) return;
  if (QCoreApplication::instance() == nullptr) return;
  if (QAbstractEventDispatcher::instance(QThread::currentThread()) == nullptr) return;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Notes what the user types into an edit box as its control's content.
template <typename Box>
void StoreWhatTheUserTypes(Box* box, Control control) {
  QObject::connect(box, &Box::textChanged, box, [box, control] {
    if (ChangingOwnEditText()) return;
    const std::optional<QString> text = WidgetEditText(box);
    StoreUsersContent(control, FromQString(text.value_or(QString())));
  });
}

}  // namespace

void StartWindowSystem() {
  if (InstalledWidgetSide() != nullptr) return;
  NoteGuiThread();
  InstallQtGuiThreadSide();
  InstallWidgetSide({.applyToWidget = &ApplyToWidget});
  InstallWindowSystem({
      .messageBox = &ShowQtMessageBox,
      .processEvents = &ProcessOwnEvents,
      .offX11 = &own::OffX11,
      .ownTopLevelWindows = &own::TopLevelWindows,
      .ownWindowFacts = &own::Facts,
      .guiThreadId = &own::GuiThreadId,
  });
}

void AttachWidget(Control control, QWidget* widget) {
  if (control == nullptr || widget == nullptr) return;
  StartWindowSystem();
  for (const WidgetChange& change : AttachWidgetToControl(control, widget)) {
    ApplyToWidget(widget, control, change);
  }
  QObject::connect(widget, &QObject::destroyed,
                   [control, widget] { DetachWidgetFromControl(control, widget); });
  if (auto* line = qobject_cast<QLineEdit*>(widget)) {
    StoreWhatTheUserTypes(line, control);
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
    StoreWhatTheUserTypes(plain, control);
  } else if (auto* rich = qobject_cast<QTextEdit*>(widget)) {
    StoreWhatTheUserTypes(rich, control);
  }
}

void OpenInBrowser(const Text& address) {
  const QString string = ToQString(address.View());
  RunOnGuiThread([&string] {
    // Platforms without desktop services (offscreen, minimal) refuse; the desktop's opener,
    // which is what the xcb platform runs as well, is asked directly then.
    if (!QDesktopServices::openUrl(QUrl(string))) {
      QProcess::startDetached(QStringLiteral("xdg-open"), {string});
    }
  });
}

}  // namespace zorvane::platform
