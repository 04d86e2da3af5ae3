#pragma once
// The desktop's services, behind seams that tests replace.

#include <QString>

#include <functional>

class QObject;
class QWidget;

namespace desktop {

// Why a file or folder could not be opened.
enum class OpenFailure {
    NoProgram,   // the desktop has no program for its type, or no way to ask for one
    Missing,     // it is not there
    Failed,      // the program chosen for it ended with an error
};

// Opens a file or folder with the program the desktop associates with it.
// A failure may come later than the call (xdg-open tells it by its exit
// code): `failed` then runs on the GUI thread, unless `context` is gone.
void openFile(const QString& path, QObject* context, std::function<void(OpenFailure)> failed);
// With a hook set, paths are handed to it and opening always succeeds.
void setOpenHook(std::function<void(const QString&)> hook);

// The folder chooser: the chosen folder, or empty when cancelled.
QString chooseFolder(QWidget* parent, const QString& headline, const QString& start);
void setChooseFolderHook(std::function<QString(const QString& start)> hook);

// The file chooser: the chosen file, or empty when cancelled.
QString chooseFile(QWidget* parent, const QString& headline, const QString& start);
void setChooseFileHook(std::function<QString(const QString& start)> hook);

} // namespace desktop
