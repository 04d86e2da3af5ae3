#pragma once
// "Zkontrolovat složku" without a window: every file of a series read
// through on worker threads, one per core, its verdict told to the caller on
// the thread that started the check, in batches. Stop ends it at once: no
// further file is opened, and nothing more is told.

#include "check/check_summary.h"
#include "check/file_verdict.h"
#include "check/same_pictures.h"
#include "job/series_files.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

struct CheckedFile {
    qint64 counter = 0;
    QString path;
    qint64 size = 0;
    CheckStatus status = CheckStatus::Pending;   // Pending: to be checked
    QString reason;
    quint64 hash = 0;   // of a file that passed
};

// The files of a folder, all still to be checked.
std::vector<CheckedFile> filesToCheck(const std::vector<SeriesFile>& files);

struct FolderCheckEvents {
    // Rows of files() whose verdict came or changed since the last call.
    std::function<void(const std::vector<size_t>& rows)> changed;
    // Files checked so far of those to check, and their bytes.
    std::function<void(qint64 done, qint64 total, qint64 bytes)> progress;
    // Every file checked.
    std::function<void()> finished;
};

class FolderCheck : public QObject {
    Q_OBJECT
public:
    // `files` in the series' order. Those not Pending keep their verdict and
    // are not opened; one in order still counts for the same-picture rule.
    // `numberOf`: the serial number a counter stands for, named in the reason
    // of a copy. `workers` <= 0: one per core.
    FolderCheck(std::vector<CheckedFile> files, std::function<qint64(qint64 counter)> numberOf,
                FolderCheckEvents events, int workers = 0);
    ~FolderCheck() override;

    void start();
    void stop();
    bool running() const { return m_running; }

    const std::vector<CheckedFile>& files() const { return m_files; }
    CheckCounts counts() const;

private:
    struct Shared;
    void drain();
    void judge(size_t row, const FileFindings& f, std::vector<size_t>& changed);

    std::vector<CheckedFile> m_files;
    std::function<qint64(qint64)> m_numberOf;
    FolderCheckEvents m_events;
    int m_workerCount;
    std::shared_ptr<Shared> m_shared;
    SamePictures m_same;
    std::map<qint64, size_t> m_rowOf;   // by counter
    qint64 m_total = 0;
    qint64 m_done = 0;
    qint64 m_bytes = 0;
    bool m_running = false;
};
