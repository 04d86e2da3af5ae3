#pragma once
// The desktop's services, behind seams that tests replace.

#include <QString>

#include <functional>

class QWidget;

namespace desktop {

// Opens a file with the application the desktop associates with it; failures
// are silent.
void openFile(const QString& path);
void setOpenHook(std::function<void(const QString&)> hook);

// The folder chooser: the chosen folder, or empty when cancelled.
QString chooseFolder(QWidget* parent, const QString& headline, const QString& start);
void setChooseFolderHook(std::function<QString(const QString& start)> hook);

// The file chooser: the chosen file, or empty when cancelled.
QString chooseFile(QWidget* parent, const QString& headline, const QString& start);
void setChooseFileHook(std::function<QString(const QString& start)> hook);

} // namespace desktop
