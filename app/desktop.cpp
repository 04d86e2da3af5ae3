#include "app/desktop.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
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

void openFile(const QString& path, QObject* context, std::function<void(OpenFailure)> failed)
{
    if (g_open) {
        g_open(path);
        return;
    }
    const QFileInfo target(path);
    if (!target.exists())
        return failed(OpenFailure::Missing);
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty()) {
        // A file URL, never a shell command line: the name cannot run anything.
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(target.absoluteFilePath())))
            failed(OpenFailure::NoProgram);
        return;
    }
    // Run here rather than through QDesktopServices, which starts xdg-open
    // detached and never learns that it found no program. Owned by nobody:
    // where xdg-open waits for the viewer it may outlive the window, which
    // must not end it.
    auto* process = new QProcess;
    process->setProgram(xdgOpen);
    // An absolute path, which cannot be taken for an option.
    process->setArguments({target.absoluteFilePath()});
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // Nothing to read: a viewer started by xdg-open must not inherit a pipe from us.
    process->setStandardInputFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QObject::connect(process, &QProcess::finished, context, [failed](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit)
            failed(OpenFailure::Failed);
        else if (code == 2)
            failed(OpenFailure::Missing);
        else if (code == 3)
            failed(OpenFailure::NoProgram);   // xdg-open: "a required tool could not be found"
        else if (code != 0)
            failed(OpenFailure::Failed);
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, context, [failed](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            failed(OpenFailure::NoProgram);
    });
    process->start();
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
