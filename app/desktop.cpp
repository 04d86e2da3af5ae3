#include "app/desktop.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

namespace {
std::function<void(const QString&)> g_open;
std::function<QString(const QString&)> g_choose;
std::function<QString(const QString&)> g_chooseFile;
}

namespace desktop {

void setOpenHook(std::function<void(const QString&)> hook)
{
    g_open = std::move(hook);
}

void openFile(const QString& path)
{
    if (g_open) {
        g_open(path);
        return;
    }
    // A file URL, never a shell command line: the name cannot run anything.
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void setChooseFolderHook(std::function<QString(const QString&)> hook)
{
    g_choose = std::move(hook);
}

QString chooseFolder(QWidget* parent, const QString& headline, const QString& start)
{
    if (g_choose)
        return g_choose(start);
    return QFileDialog::getExistingDirectory(parent, headline, start, QFileDialog::ShowDirsOnly);
}

void setChooseFileHook(std::function<QString(const QString&)> hook)
{
    g_chooseFile = std::move(hook);
}

QString chooseFile(QWidget* parent, const QString& headline, const QString& start)
{
    if (g_chooseFile)
        return g_chooseFile(start);
    return QFileDialog::getOpenFileName(parent, headline, start);
}

} // namespace desktop
