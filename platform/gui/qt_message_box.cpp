// MessageBoxA's box over QMessageBox.
#include "platform/gui/qt_message_box.h"

#include <QApplication>
#include <QEventLoop>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>

#include "platform/gui/gui_handover.h"
#include "platform/gui/qt_text.h"

namespace zorvane::platform {
namespace {

constexpr UINT kButtonsMask = 0xF;
constexpr UINT kIconMask = 0xF0;
constexpr UINT kDefaultButtonShift = 8;  // MB_DEFBUTTON1..3 are 0x000, 0x100, 0x200

// The buttons of a style code, in the order the style names them; empty for an unknown code.
QList<QMessageBox::StandardButton> ButtonsOf(UINT type) {
  using B = QMessageBox;
  switch (type & kButtonsMask) {
    case MB_OK:
      return {B::Ok};
    case MB_OKCANCEL:
      return {B::Ok, B::Cancel};
    case MB_ABORTRETRYIGNORE:
      return {B::Abort, B::Retry, B::Ignore};
    case MB_YESNOCANCEL:
      return {B::Yes, B::No, B::Cancel};
    case MB_YESNO:
      return {B::Yes, B::No};
    case MB_RETRYCANCEL:
      return {B::Retry, B::Cancel};
    default:
      return {};
  }
}

QMessageBox::Icon IconOf(UINT type) {
  switch (type & kIconMask) {
    case MB_ICONERROR:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONWARNING:
      return QMessageBox::Warning;
    case MB_ICONINFORMATION:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

int IdOf(QMessageBox::StandardButton button) {
  switch (button) {
    case QMessageBox::Ok:
      return IDOK;
    case QMessageBox::Cancel:
      return IDCANCEL;
    case QMessageBox::Abort:
      return IDABORT;
    case QMessageBox::Retry:
      return IDRETRY;
    case QMessageBox::Ignore:
      return IDIGNORE;
    case QMessageBox::Yes:
      return IDYES;
    case QMessageBox::No:
      return IDNO;
    default:
      return 0;
  }
}

// The id of the button that closed `box`; a box closed by its close box or Escape answers as
// its escape button (Cancel where there is one, OK on a box with OK alone).
int AnswerOf(const QMessageBox& box) {
  QAbstractButton* pressed = box.clickedButton();
  if (pressed == nullptr) pressed = box.escapeButton();
  return pressed != nullptr ? IdOf(box.standardButton(pressed)) : 0;
}

QWidget* OurWindow(HWND owner) {
  if (owner == 0) return nullptr;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    // internalWinId() is 0 for a window that has none yet; it never makes one.
    if (window->internalWinId() == static_cast<WId>(owner)) return window;
  }
  return nullptr;
}

// On the GUI thread: makes the box of `type`, shows it and gives it; nullptr for an unknown
// button code. The box deletes itself once closed.
QMessageBox* OpenBox(HWND owner, const QString& text, const QString& caption, UINT type,
                     bool onGuiThread) {
  const QList<QMessageBox::StandardButton> buttons = ButtonsOf(type);
  if (buttons.isEmpty()) return nullptr;
  QWidget* ownerWindow = OurWindow(owner);
  auto* box = new QMessageBox(IconOf(type), caption, text, QMessageBox::NoButton, ownerWindow);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // A box must not keep the program alive once the main window has been closed.
  box->setAttribute(Qt::WA_QuitOnClose, false);
  for (const QMessageBox::StandardButton button : buttons) box->addButton(button);
  const UINT defaultIndex = (type >> kDefaultButtonShift) & 0xF;
  box->setDefaultButton(
      buttons.at(defaultIndex < static_cast<UINT>(buttons.size()) ? defaultIndex : 0));
  if (buttons.contains(QMessageBox::Cancel)) {
    box->setEscapeButton(QMessageBox::Cancel);
  } else if (buttons.size() == 1) {
    box->setEscapeButton(buttons.front());
  }
  // An owned box is modal over its owner. A task-modal box made on the GUI thread blocks that
  // thread's windows, which are all of ours; made for another thread it blocks that thread's
  // windows, and a worker has none, so the main window stays usable.
  if (ownerWindow != nullptr) {
    box->setWindowModality(Qt::WindowModal);
  } else if (onGuiThread && (type & (MB_TASKMODAL | MB_SYSTEMMODAL)) != 0) {
    box->setWindowModality(Qt::ApplicationModal);
  } else {
    box->setWindowModality(Qt::NonModal);
  }
  if ((type & MB_SYSTEMMODAL) != 0) box->setWindowFlag(Qt::WindowStaysOnTopHint);
  box->show();
  return box;
}

}  // namespace

int ShowQtMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  // Shutdown first: once it has begun, the application may be going, and is not looked at.
  if (IsShuttingDown()) return 0;
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return 0;
  const QString textString = ToQString(text != nullptr ? text : "");
  const QString captionString = ToQString(caption != nullptr ? caption : "");

  if (IsGuiThread()) {
    QPointer<QMessageBox> box = OpenBox(owner, textString, captionString, type, true);
    if (box.isNull()) return 0;
    int answer = 0;
    QEventLoop loop;
    QObject::connect(box, &QDialog::finished, &loop, [&answer, &loop, box] {
      answer = AnswerOf(*box);
      loop.quit();
    });
    // Ends when the box is closed, or when the application leaves every loop as it quits.
    loop.exec(QEventLoop::DialogExec);
    if (!box.isNull() && box->isVisible()) box->deleteLater();
    return answer;
  }

  auto answer = std::make_shared<std::atomic<int>>(0);
  const bool answered = HandOverToGuiThread([&](const std::function<void()>& finish) {
    QMessageBox* box = OpenBox(owner, textString, captionString, type, false);
    if (box == nullptr) {
      finish();
      return;
    }
    QObject::connect(box, &QDialog::finished, box, [box, answer, finish] {
      answer->store(AnswerOf(*box));
      finish();
    });
  });
  return answered ? answer->load() : 0;
}

}  // namespace zorvane::platform
