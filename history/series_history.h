#pragma once
// The history of series: what each remembered series is and how each of its
// images ended, in an SQLite file read and written through Qt SQL. One
// object is one connection, used on the thread that opened it.

#include "job/job_recorder.h"

#include <QDateTime>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

struct SeriesInfo {
    qint64 id = 0;
    SeriesRun run;
    QDateTime firstRun;
    QDateTime lastRun;
    std::optional<qint64> lastKnown;   // the last number known to exist
    qint64 savedCount = 0;
};

// What went wrong with the file, as a value.
struct HistoryError {
    enum class Kind { Busy, Full, Damaged, Other };
    Kind kind = Kind::Other;
    QString text;   // the driver's own words, for a log; the user sees a Czech sentence
};

// The box that tells of a damaged file put aside.
QString damagedHistoryNotice(const QString& movedAside);

class SeriesHistory {
public:
    // The file in the application's data folder.
    static QString defaultPath();

    struct Opened {
        std::unique_ptr<SeriesHistory> history;
        // A damaged file was moved aside to this path and a new one started.
        QString movedAside;
    };
    // Opens or creates the file, migrating its schema; a damaged file is
    // moved aside as "<name>.poskozeny-<date>" and a new one started.
    static std::variant<Opened, HistoryError> open(const QString& path);
    ~SeriesHistory();

    SeriesHistory(const SeriesHistory&) = delete;
    SeriesHistory& operator=(const SeriesHistory&) = delete;

    static constexpr int kSchemaVersion = 1;
    int schemaVersion() const;

    // One transaction: the series created or its run noted, and the images' states.
    std::optional<HistoryError> record(const SeriesRun& run, const std::vector<ImageRecord>& images,
                                       const QDateTime& at = QDateTime::currentDateTimeUtc());
    // The end the server has now, found by a search.
    std::optional<HistoryError> setLastKnown(const SeriesKey& key, std::optional<qint64> number);

    // The series of the key's address and folder, whatever base its files
    // have (the newest run's when several): a series is known by where it
    // comes from and where it goes. `failed` is set when the file could not
    // be read (locked, damaged) rather than holding no such series.
    std::optional<SeriesInfo> find(const SeriesKey& key, bool* failed = nullptr) const;
    std::map<qint64, ImageRecord> images(qint64 seriesId) const;
    // Newest run first.
    std::vector<SeriesInfo> list() const;
    std::optional<HistoryError> remove(qint64 seriesId);
    std::optional<HistoryError> clear();

    const QString& path() const { return m_path; }

private:
    SeriesHistory(QString path, QString connection);
    std::optional<HistoryError> migrate();

    QString m_path;
    QString m_connection;
};
