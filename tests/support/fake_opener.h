// A fake xdg-open, first on PATH while the object lives, that records the address it was
// asked to open: the tests see what the desktop would have been asked to show.
#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace zorvane::testing_support {

class FakeOpener {
 public:
  FakeOpener() : record_(folder_.filePath("opened")) {
    QFile script(folder_.filePath("xdg-open"));
    if (!script.open(QIODevice::WriteOnly)) return;
    script.write(("#!/bin/sh\nprintf '%s' \"$1\" > '" + record_ + ".tmp' && mv '" + record_ +
                  ".tmp' '" + record_ + "'\n")
                     .toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (folder_.path().toStdString() + ":" + oldPath_).c_str(), 1);
  }
  ~FakeOpener() { setenv("PATH", oldPath_.c_str(), 1); }
  FakeOpener(const FakeOpener&) = delete;
  FakeOpener& operator=(const FakeOpener&) = delete;

  // The address opened; empty when nothing was opened within 10 s (xdg-open runs detached).
  std::string WaitForOpened() const {
    for (int i = 0; i < 2000 && !QFile::exists(record_); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    QFile opened(record_);
    return opened.open(QIODevice::ReadOnly) ? opened.readAll().toStdString() : std::string();
  }

 private:
  QTemporaryDir folder_;
  QString record_;
  std::string oldPath_;
};

}  // namespace zorvane::testing_support
