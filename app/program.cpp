#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "app/cookie_dialog.h"
#include "app/main_window.h"
#include "app/shell.h"
#include "app/test_seams.h"
#include "app/main_window_controls.h"
#include "app/search_worker.h"
#include "platform/codepage/terminal_text.h"
#include "platform/gui/gui_handover.h"
#include "platform/gui/gui_widgets.h"
#include "platform/windows/gui_services.h"
#include "platform/windows/message_box.h"
#include "text/fatal_error.h"
#include "web/program_state.h"

namespace zorvane {
namespace {

const Text kLoadFailed(
    "\xD4\xD8\xC8\xEB\xD6\xF7\xB4\xB0\xBF\xDA\xCA\xA7\xB0\xDC");  // 载入主窗口失败
const Text kErrorTitle("\xB4\xED\xCE\xF3");                       // 错误

// Storage kept back from start-up, given back when a fatal error is reported, so that the
// error box has some to be made with even when the failure is that storage ran out.
constexpr std::size_t kStorageReserve = 4 << 20;
std::atomic<void*> storageReserve{nullptr};

// The failure being reported, for the terminate handler below.
std::atomic<const char*> failureText{nullptr};
std::atomic<std::size_t> failureSize{0};

void WriteFailure(std::string_view description) {
  static constexpr std::string_view kPrefix = "zorvane: ";
  platform::WriteTerminalText(STDERR_FILENO, kPrefix);
  platform::WriteTerminalText(STDERR_FILENO, description);
  platform::WriteTerminalText(STDERR_FILENO, "\n");
}

// Making the box can fail in ways that end in std::terminate (an exception thrown through a
// noexcept function of Qt's); the failure then still reaches standard error, and the process
// still ends as FatalError ends it.
[[noreturn]] void WriteFailureAndExit() {
  WriteFailure(std::string_view(failureText.load(), failureSize.load()));
  std::_Exit(-1);
}

// FatalError's box: an error icon, one OK button, owned by no window. Where no box can be shown
// (no GUI, or the program is shutting down), or making it fails for want of storage, the
// failure goes to standard error instead, in the terminal's encoding, by a writer that needs no
// storage.
void ShowFatalError(std::string_view description) {
  std::free(storageReserve.exchange(nullptr));
  failureSize.store(description.size());
  failureText.store(description.data());
  std::set_terminate(&WriteFailureAndExit);
  bool shown = false;
  try {
    const std::string text(description);  // MessageBoxA takes zero-terminated text
    shown = platform::MessageBoxA(
                0, text.c_str(), kErrorTitle.CStr(),
                platform::MB_OK | platform::MB_ICONERROR | platform::MB_TASKMODAL) != 0;
  } catch (...) {
    // Storage ran out while the box was being made: standard error says it instead.
  }
  if (!shown) WriteFailure(description);
}

// Qt's own texts, such as the buttons of message boxes and dialogs, in the language of the
// desktop ("确定" on a zh_CN desktop). Without a translation for it they stay in English.
void LoadQtTranslations(QCoreApplication& app) {
  auto* translator = new QTranslator(&app);
  if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator);
  } else {
    delete translator;
  }
}

void (*windowShownHook)() = nullptr;

}  // namespace

int StartupHook() { return 0; }

void test_seams::SetWindowShownHook(void (*hook)()) { windowShownHook = hook; }

void CreateWindowCensus() { windowCensus.emplace(); }

void ReleaseProgramState() {
  encodedKeyword = Text();
  searchUrl = Text();
  if (windowCensus) {
    for (WindowInfo& record : *windowCensus) {
      record.title = Text();
      record.className = Text();
    }
    windowCensus.reset();
  }
}

constexpr int kHeapMapThreshold = 32 << 20;   // blocks this large or larger are mapped
constexpr int kHeapTrimThreshold = 64 << 20;  // free memory kept at the top of the heap

void PrepareStorageHeap() {
  // A search allocates and frees several buffers of a page's size (hundreds of kilobytes) per
  // page. Above its default threshold glibc maps each one afresh and unmaps it when freed, and
  // every new page of it then faults in again: on a virtual machine that is most of the CPU
  // time a page costs. Kept in the heap, freed buffers are simply reused.
  mallopt(M_MMAP_THRESHOLD, kHeapMapThreshold);
  mallopt(M_TRIM_THRESHOLD, kHeapTrimThreshold);
  // Below the map threshold, so that when it is freed it stays in the heap for the error box.
  if (storageReserve.load() == nullptr) storageReserve.store(std::malloc(kStorageReserve));
}

int ProgramMain(int argc, char** argv) {
  PrepareStorageHeap();
  platform::PrepareTerminalText();
  SetFatalErrorReporter(&ShowFatalError);
  EndUncaughtExceptionsThroughFatalError();
  // Without a display the window system cannot start at all (Qt would abort), so say so.
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const bool x11 = platform == nullptr || *platform == 0 || std::string_view(platform) == "xcb";
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (x11 && (display == nullptr || *display == 0) && (wayland == nullptr || *wayland == 0)) {
    FatalError("the main window cannot be shown: no display (DISPLAY is not set)");
  }
  const GuiArguments arguments = ReadGuiArguments(argc, argv);
  // Qt gets a name alone: the command line is ours.
  static int qtArgc = 1;
  static char name[] = "zorvane";
  static char* qtArgv[] = {name, nullptr};
  auto app = std::make_unique<QApplication>(qtArgc, qtArgv);
  QApplication::setApplicationName(QStringLiteral("Zorvane"));
  QApplication::setOrganizationName(QStringLiteral("Kelvaro"));
  QApplication::setApplicationVersion(QStringLiteral("1.0.0.0"));
  QGuiApplication::setDesktopFileName(QStringLiteral("com.kelvaro.zorvane"));
  QDir::setCurrent(QCoreApplication::applicationDirPath());
  LoadQtTranslations(*app);
  platform::StartWindowSystem();

  CreateWindowCensus();
  StartupHook();
  LoadStartupCookies(arguments);
  SetLoginCookieAsker(&AskForLoginCookies);
  std::unique_ptr<QWidget> window = CreateMainWindow();
  if (!window) FatalError(kLoadFailed.View());
  if (windowShownHook != nullptr) windowShownHook();

  // Closing the window hides it; with no window of ours left shown, the loop ends.
  QApplication::exec();

  // From here no hand-over runs and no widget changes: a search thread waiting for the GUI
  // thread is sent back, and its writes reach only what it keeps. One that is still running
  // ends with the process right here, before the program state it uses is released; the window
  // and the application go first, since nothing the thread still does reaches them, and the
  // application hands what the user copied to the desktop's clipboard manager as it goes,
  // which an exit without it would lose. Threads that are done are joined first: Qt tears down
  // its data for a thread as the thread ends, which must not meet the window and the
  // application going.
  platform::BeginShutdown();
  if (!platform::JoinAllThreads()) {
    window.reset();
    app.reset();
    std::_Exit(0);
  }
  window.reset();
  mainWindow = MainWindowControls{};
  ReleaseProgramState();
  return 0;
}

}  // namespace zorvane
