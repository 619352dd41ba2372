// The window's 从保存的页面导入…: the sellers in files the user's browser saved (a HAR file, a
// result page saved as HTML, a page's source in a file), read as `zorvane --import` reads them
// (app/import.h) and shown in 列表框1.
#pragma once

class QListWidget;

namespace zorvane {

// Gives `list`'s context menu, below its other commands, "从保存的页面导入…": a dialog to choose
// one or more files, which are then read on a thread of their own (a HAR can be hundreds of MB;
// the command is disabled until the reading ends). Then 列表框1 is cleared and gets every
// search's sellers, each once per keyword in page order, and 标签2 "一共N页" with N the pages
// their counts give (the pages found where none gave a count). A box names the files that hold
// no result page, or the file that could not be read (then the list stays as it was).
void AddImportCommand(QListWidget* list);

}  // namespace zorvane
