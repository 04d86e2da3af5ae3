/*
 * Keeps series and their images in an SQLite file, one named Qt connection per object. `open` is
 * the way in: it sets the connection up, checks the file, brings its tables to the current schema,
 * and starts a new file when the old one is damaged. `record` then writes a batch in one
 * transaction, the series through Qt SQL and the images through the raw SQLite handle of the same
 * connection. The reading methods build their results from those two tables. Errors come back as
 * values, sorted into kinds that `open` and its callers act on.
 */
#include "history/series_history.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>
#include <QVariant>

#include <sqlite3.h>

#include <memory>

namespace {

// SQLite's primary result codes that say what happened to the file.
constexpr int kBusy = 5;
constexpr int kLocked = 6;
constexpr int kIoErr = 10;
constexpr int kCorrupt = 11;
constexpr int kFull = 13;
constexpr int kNotADb = 26;

// Used twice: as SQLite's own wait inside a statement, and as the limit on the retries in `open`,
// where 2000 / 25 gives at most 80 further attempts.
constexpr int kBusyTimeoutMs = 2000;
constexpr int kBusyRetryMs = 25;

HistoryError errorOfCode(int code, const QString& text)
{
    // Extended result codes keep the primary code in their low byte: 517 & 0xff is 5, which counts
    // as busy. Codes not matched below leave the kind as HistoryError starts out.
    code &= 0xff;
    HistoryError out;
    out.text = text;
    if (code == kBusy || code == kLocked)
        out.kind = HistoryError::Kind::Busy;
    else if (code == kFull)
        out.kind = HistoryError::Kind::Full;
    else if (code == kCorrupt || code == kNotADb)
        out.kind = HistoryError::Kind::Damaged;
    else if (code == kIoErr && text.contains(QLatin1String("full"), Qt::CaseInsensitive))
        out.kind = HistoryError::Kind::Full;
    return out;
}

HistoryError errorOf(const QSqlError& e)
{
    // The native code is text; when it is empty or no number, toInt gives 0 and no kind is
    // matched.
    return errorOfCode(e.nativeErrorCode().toInt(), e.text());
}

// The connection's own SQLite handle, to write a batch of images with:
// binding through Qt SQL costs more than the insert itself, for thousands of
// rows a job. Null where the driver gives none.
sqlite3* handleOf(const QSqlDatabase& db)
{
    const QVariant v = db.driver()->handle();
    // The variant stores the pointer itself, so its data is read as a pointer to a pointer, and
    // only once the type name agrees. The handle still belongs to the connection: it must not be
    // closed here, nor used after the connection closes.
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(v.constData());
}

int bindText(sqlite3_stmt* st, int i, const QString& s)
{
    // The string outlives the step: no copy.
    if (s.isEmpty())
        return sqlite3_bind_null(st, i);
    // The length is in bytes, not characters: "saved" has 5 characters and is bound as 10 bytes.
    return sqlite3_bind_text16(st, i, s.utf16(), int(s.size() * sizeof(char16_t)), SQLITE_STATIC);
}

// These words are what the file stores. `stateOf` must know the same ones, and the count in
// kSeriesColumns looks for 'saved' literally, so changing a word also changes how existing rows
// are read.
QString stateName(ImageState s)
{
    switch (s) {
    case ImageState::Saved:
        return QStringLiteral("saved");
    case ImageState::Missing:
        return QStringLiteral("missing");
    case ImageState::Copy:
        return QStringLiteral("copy");
    case ImageState::Placeholder:
        return QStringLiteral("placeholder");
    case ImageState::Trashed:
        return QStringLiteral("trashed");
    case ImageState::Failed:
        break;
    }
    return QStringLiteral("failed");
}

ImageState stateOf(const QString& s)
{
    if (s == QLatin1String("saved"))
        return ImageState::Saved;
    if (s == QLatin1String("missing"))
        return ImageState::Missing;
    if (s == QLatin1String("copy"))
        return ImageState::Copy;
    if (s == QLatin1String("placeholder"))
        return ImageState::Placeholder;
    if (s == QLatin1String("trashed"))
        return ImageState::Trashed;
    // A word not listed above reads as failed, the counterpart of the fallback in `stateName`.
    return ImageState::Failed;
}

// Every step takes the schema one version further; a file is brought to
// the newest in one transaction.
const char* const kMigrations[] = {
    // 0 -> 1
    "CREATE TABLE series ("
    " id INTEGER PRIMARY KEY,"
    " address TEXT NOT NULL, folder TEXT NOT NULL, base TEXT NOT NULL,"
    " first_address TEXT NOT NULL, last_address TEXT NOT NULL,"
    " width INTEGER NOT NULL, counter_start INTEGER NOT NULL, first_number INTEGER NOT NULL,"
    " descending INTEGER NOT NULL,"
    " first_run TEXT NOT NULL, last_run TEXT NOT NULL, last_known INTEGER,"
    " UNIQUE (address, folder, base));"
    "CREATE TABLE images ("
    " series_id INTEGER NOT NULL REFERENCES series(id) ON DELETE CASCADE,"
    " number INTEGER NOT NULL, state TEXT NOT NULL, file TEXT, size INTEGER,"
    " etag TEXT, last_modified TEXT, reason TEXT, at TEXT NOT NULL,"
    " PRIMARY KEY (series_id, number)) WITHOUT ROWID;",
};

QString connectionName()
{
    // Connection names are shared by the whole process, and adding a second connection under a
    // used name would replace the first. The counter is atomic because histories are opened from
    // more than one thread, the recorder's among them.
    static QAtomicInt next;
    return QStringLiteral("pixlovec-history-%1").arg(next.fetchAndAddRelaxed(1));
}

// The place a damaged file goes to: its name, ".poskozeny-" and the date, a
// number added when that is taken.
QString asidePath(const QString& path)
{
    const QString base = path + QStringLiteral(".poskozeny-") + QDate::currentDate().toString(Qt::ISODate);
    QString p = base;
    // The first name has no number and the next one tried ends in "-2". The loop ends at the first
    // name that does not exist.
    for (int i = 2; QFileInfo::exists(p); ++i)
        p = base + QLatin1Char('-') + QString::number(i);
    return p;
}

} // namespace

QString damagedHistoryNotice(const QString& movedAside)
{
    return QStringLiteral("Soubor historie sérií byl poškozený. Byl odložen jako %1 a historie začíná znovu.")
        .arg(QDir::toNativeSeparators(movedAside));
}

QString SeriesHistory::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/historie.sqlite");
}

SeriesHistory::SeriesHistory(QString path, QString connection)
    : m_path(std::move(path)), m_connection(std::move(connection))
{
}

SeriesHistory::~SeriesHistory()
{
    {
        // The inner block lets this copy of the connection go before removeDatabase, which expects
        // nobody to be using it any more. The `false` keeps the lookup from opening a connection
        // that is closed.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

std::variant<SeriesHistory::Opened, HistoryError> SeriesHistory::open(const QString& path)
{
    // SQLite creates a missing file but not a missing folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto attempt = [&path]() -> std::variant<std::unique_ptr<SeriesHistory>, HistoryError> {
        const QString name = connectionName();
        // Declared before `db` and `q`, so that an early return destroys those two first and the
        // destructor of `h` finds the connection no longer in use. Each attempt thus cleans up
        // after itself and the next begins with a fresh name.
        std::unique_ptr<SeriesHistory> h(new SeriesHistory(path, name));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
        if (!db.open())
            return errorOf(db.lastError());
        // Foreign keys are off in SQLite until a connection asks for them, and `remove` relies on
        // the cascade they bring. The journal mode, by contrast, is remembered by the file.
        QSqlQuery q(db);
        // A file that is not a database fails at its first statement.
        for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA foreign_keys=ON", "PRAGMA synchronous=NORMAL"})
            if (!q.exec(QString::fromLatin1(pragma)))
                return errorOf(q.lastError());
        // Closing does not copy the log into the file: that waits for the
        // disk, as the command line ends. A write copies it once it holds a
        // thousand pages; what the log holds meanwhile is read from it.
        if (sqlite3* handle = handleOf(db))
            (void)sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);   // an optimisation only
        if (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next())
            return errorOf(q.lastError());
        // The check ran without an SQL error but reported something other than "ok", so there is
        // no code to sort by: the kind is set directly and the first row of the report becomes the
        // text.
        if (q.value(0).toString() != QLatin1String("ok"))
            return HistoryError{HistoryError::Kind::Damaged, q.value(0).toString()};
        if (auto e = h->migrate())
            return *e;
        return h;
    };

    // Setting the journal mode takes the file for itself, without waiting
    // as statements do: another process opening the history at the same
    // moment is waited for, as long as a statement would wait.
    auto first = attempt();
    for (int waited = 0; waited < kBusyTimeoutMs; waited += kBusyRetryMs) {
        const auto* e = std::get_if<HistoryError>(&first);
        // Success and every error but a busy file end the waiting at once.
        if (!e || e->kind != HistoryError::Kind::Busy)
            break;
        QThread::msleep(kBusyRetryMs);
        first = attempt();
    }
    if (auto* h = std::get_if<std::unique_ptr<SeriesHistory>>(&first))
        return Opened{std::move(*h), {}};
    const HistoryError e = std::get<HistoryError>(first);
    // Only damage justifies starting over. A busy file or a full disk says nothing against the
    // contents, so the file stays where it is and the caller gets the error.
    if (e.kind != HistoryError::Kind::Damaged)
        return e;
    // Nothing of a damaged file is worth more than a history that works; it
    // is kept aside for whoever wants to look at it.
    const QString aside = asidePath(path);
    // The failed attempt has already closed its connection, without which Windows would refuse the
    // rename. If the file still cannot be moved, it stays in place and the first error is
    // returned.
    if (!QFile::rename(path, aside))
        return e;
    // Its log goes with it, under the name SQLite looks for beside it; a
    // log it cannot take is not left for the new file.
    if (!QFile::rename(path + QStringLiteral("-wal"), aside + QStringLiteral("-wal")))
        QFile::remove(path + QStringLiteral("-wal"));
    // The index of the old log: SQLite builds it anew, and a leftover would describe a log that is
    // gone.
    QFile::remove(path + QStringLiteral("-shm"));
    // The path is free now, so this attempt creates an empty file and builds its tables from
    // version 0. The name of the moved file goes back with the history, for the notice.
    auto second = attempt();
    if (auto* h = std::get_if<std::unique_ptr<SeriesHistory>>(&second))
        return Opened{std::move(*h), aside};
    return std::get<HistoryError>(second);
}

// The number SQLite keeps in the file's header for the application's use. It is 0 in a new file,
// which makes `migrate` start with the first step; -1 means it could not be read.
int SeriesHistory::schemaVersion() const
{
    QSqlQuery q(QSqlDatabase::database(m_connection));
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        return -1;
    return q.value(0).toInt();
}

std::optional<HistoryError> SeriesHistory::migrate()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection);
    const int from = schemaVersion();
    if (from < 0)
        return errorOf(db.lastError());
    // A file from a newer schema is also accepted as it is; nothing is taken back to an older
    // version.
    if (from >= kSchemaVersion)
        return std::nullopt;
    if (!db.transaction())
        return errorOf(db.lastError());
    QSqlQuery q(db);
    // Entry v leads from version v to v + 1, so kSchemaVersion must not exceed the number of
    // entries in kMigrations. A new file at 0 begins with entry 0; one at version 1 would skip it.
    for (int v = from; v < kSchemaVersion; ++v) {
        // Qt's SQLite driver runs one statement per exec, hence the split. It knows nothing of
        // SQL, so a migration must not have a semicolon inside a text literal or a trigger body.
        for (const QString& statement : QString::fromLatin1(kMigrations[v]).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            if (!q.exec(statement)) {
                const HistoryError e = errorOf(q.lastError());
                db.rollback();
                return e;
            }
        }
    }
    // The version is set inside the same transaction as the tables, so a failure part way leaves
    // the file at its old version with its old tables.
    if (!q.exec(QStringLiteral("PRAGMA user_version=%1").arg(kSchemaVersion)) || !db.commit()) {
        // The query has no error when it was the commit that failed; the connection's is used
        // then. It is read before the rollback, which may replace it.
        const HistoryError e = errorOf(q.lastError().isValid() ? q.lastError() : db.lastError());
        db.rollback();
        return e;
    }
    return std::nullopt;
}

namespace {

// The images of a batch, through the connection's own handle: binding
// through Qt SQL costs more than the insert itself, for thousands of rows a
// job. The caller's transaction is left as it is.
std::optional<HistoryError> insertImages(const QSqlDatabase& db, qint64 id, const QString& when,
                                         const std::vector<ImageRecord>& images)
{
    // The same connection as the caller's, so these inserts belong to the transaction it has open.
    // Without a handle the batch fails; there is no second way through Qt SQL.
    sqlite3* h = handleOf(db);
    if (!h)
        return errorOfCode(0, QStringLiteral("no SQLite handle"));
    sqlite3_stmt* st = nullptr;
    // The key is series and number, so a later record of an image replaces the whole earlier row.
    // If number 12 was saved and is then recorded as missing, its file, size and validators are
    // gone from the history; within one batch the last record of a number wins.
    const char* sql = "INSERT OR REPLACE INTO images (series_id, number, state, file, size, etag, last_modified,"
                      " reason, at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
    if (const int rc = sqlite3_prepare_v2(h, sql, -1, &st, nullptr); rc != SQLITE_OK)
        return errorOfCode(rc, QString::fromUtf8(sqlite3_errmsg(h)));
    // Finalizes the statement on every way out, the early returns included. It is prepared once
    // and run again for each image.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(st, sqlite3_finalize);
    for (const ImageRecord& r : images) {
        // `state` and `file` are bound without a copy, so both must live until the step below is
        // over.
        const QString state = stateName(r.state);
        // Every path absolute, whichever folder the job was given from.
        const QString file = r.file.isEmpty() || QDir::isAbsolutePath(r.file)
            ? r.file
            : QDir::cleanPath(QDir::current().absoluteFilePath(r.file));
        // The first binding that fails is the row's error: nothing is
        // written with a value left over from the row before.
        int rc = SQLITE_OK;
        // The braces evaluate every binding, left to right, before the loop looks at the results.
        // Only a saved image gets a size; for the others the column is NULL.
        for (const int b : {sqlite3_bind_int64(st, 1, id), sqlite3_bind_int64(st, 2, r.number), bindText(st, 3, state),
                            bindText(st, 4, file),
                            r.state == ImageState::Saved ? sqlite3_bind_int64(st, 5, r.size) : sqlite3_bind_null(st, 5),
                            bindText(st, 6, r.etag), bindText(st, 7, r.lastModified), bindText(st, 8, r.reason),
                            bindText(st, 9, when)})
            if (rc == SQLITE_OK)
                rc = b;
        if (rc == SQLITE_OK)
            rc = sqlite3_step(st);
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so this
        // comes before the next image. The old bindings survive a reset, which is why all nine are
        // set every time.
        sqlite3_reset(st);
        // A finished insert answers SQLITE_DONE, not SQLITE_OK.
        if (rc != SQLITE_DONE)
            return errorOfCode(rc, QString::fromUtf8(sqlite3_errmsg(h)));
    }
    return std::nullopt;
}

// The saved image furthest along the series, if any was saved.
std::optional<qint64> furthestSaved(const SeriesShape& shape, const std::vector<ImageRecord>& images)
{
    // Images are compared by their place in the series rather than by number, and the whole batch
    // is searched, so the order in which they ended does not matter. Without a saved image the
    // result stays empty and `record` leaves last_known alone.
    std::optional<qint64> furthest;
    for (const ImageRecord& r : images)
        if (r.state == ImageState::Saved && (!furthest || shape.place(r.number) > shape.place(*furthest)))
            furthest = r.number;
    return furthest;
}

} // namespace

std::optional<HistoryError> SeriesHistory::record(const SeriesRun& run, const std::vector<ImageRecord>& images,
                                                  const QDateTime& at)
{
    // From here on every failure rolls back, so a batch is either recorded whole or not at all.
    // The series row comes first because the images need its id.
    QSqlDatabase db = QSqlDatabase::database(m_connection);
    if (!db.transaction())
        return errorOf(db.lastError());
    QSqlQuery q(db);
    auto fail = [&](const QSqlError& err) {
        const HistoryError e = errorOf(err);
        db.rollback();
        return e;
    };
    // `seriesFrom` parses this same format, so the two must change together.
    const QString when = at.toString(Qt::ISODateWithMs);
    // For a series already known, the new addresses and shape replace the old ones. first_run is
    // left out of the update on purpose of the conflict clause: it keeps the time of the first
    // insert, and last_known is handled further down.
    q.prepare(QStringLiteral(
        "INSERT INTO series (address, folder, base, first_address, last_address, width, counter_start,"
        " first_number, descending, first_run, last_run)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
        " ON CONFLICT (address, folder, base) DO UPDATE SET first_address = excluded.first_address,"
        " last_address = excluded.last_address, width = excluded.width, counter_start = excluded.counter_start,"
        " first_number = excluded.first_number, descending = excluded.descending, last_run = excluded.last_run"));
    // Bound by position, in the order of the columns above. The time goes in twice, but its
    // first_run copy counts only when the row is new.
    for (const QVariant& v :
         {QVariant(run.key.address), QVariant(run.key.folder), QVariant(run.key.base), QVariant(run.firstAddress),
          QVariant(run.lastAddress), QVariant(run.shape.width), QVariant(run.shape.counterStart),
          QVariant(run.shape.firstNumber), QVariant(run.shape.descending ? 1 : 0), QVariant(when), QVariant(when)})
        q.addBindValue(v);
    if (!q.exec())
        return fail(q.lastError());
    // Looked up by key because the last insert id would not name this row when the statement above
    // updated an existing one.
    q.prepare(QStringLiteral("SELECT id FROM series WHERE address = ? AND folder = ? AND base = ?"));
    q.addBindValue(run.key.address);
    q.addBindValue(run.key.folder);
    q.addBindValue(run.key.base);
    if (!q.exec() || !q.next())
        return fail(q.lastError());
    const qint64 id = q.value(0).toLongLong();

    // `insertImages` leaves the transaction open on failure, so the rollback is done here.
    if (auto e = insertImages(db, id, when, images)) {
        db.rollback();
        return e;
    }
    // With last_known at 40 in an ascending series, a furthest of 42 stores 42, while 38 changes
    // nothing. In a descending series it is the other way round: 38 is stored and 42 is not. The
    // direction tested is the one this run has just written to the row.
    const std::optional<qint64> furthest = furthestSaved(run.shape, images);
    if (furthest) {
        // A saved image exists: the last known number moves past it, never back.
        q.prepare(QStringLiteral("UPDATE series SET last_known = ? WHERE id = ? AND (last_known IS NULL OR"
                                 " (descending = 0 AND last_known < ?) OR (descending = 1 AND last_known > ?))"));
        for (const QVariant& v : {QVariant(*furthest), QVariant(id), QVariant(*furthest), QVariant(*furthest)})
            q.addBindValue(v);
        if (!q.exec())
            return fail(q.lastError());
    }
    // The error is read as the argument, before `fail` rolls back and may replace it.
    if (!db.commit())
        return fail(db.lastError());
    return std::nullopt;
}

// Unlike `record`, this sets the number in either direction, and an empty `number` stores NULL,
// after which the next saved image sets it afresh. A key that matches no series changes nothing
// and is not an error.
std::optional<HistoryError> SeriesHistory::setLastKnown(const SeriesKey& key, std::optional<qint64> number)
{
    QSqlQuery q(QSqlDatabase::database(m_connection));
    q.prepare(QStringLiteral("UPDATE series SET last_known = ? WHERE address = ? AND folder = ? AND base = ?"));
    q.addBindValue(number ? QVariant(*number) : QVariant());
    q.addBindValue(key.address);
    q.addBindValue(key.folder);
    q.addBindValue(key.base);
    if (!q.exec())
        return errorOf(q.lastError());
    return std::nullopt;
}

namespace {

// `seriesFrom` reads these by index, so a column added or moved here must be moved there too. The
// query using them has to name the series table `s`. The saved images are counted on each read,
// not kept in the row.
const QString kSeriesColumns = QStringLiteral(
    "s.id, s.address, s.folder, s.base, s.first_address, s.last_address, s.width, s.counter_start,"
    " s.first_number, s.descending, s.first_run, s.last_run, s.last_known,"
    " (SELECT COUNT(*) FROM images i WHERE i.series_id = s.id AND i.state = 'saved')");

// The query must already stand on a row.
SeriesInfo seriesFrom(const QSqlQuery& q)
{
    SeriesInfo s;
    s.id = q.value(0).toLongLong();
    s.run.key = {q.value(1).toString(), q.value(2).toString(), q.value(3).toString()};
    s.run.firstAddress = q.value(4).toString();
    s.run.lastAddress = q.value(5).toString();
    s.run.shape.width = q.value(6).toInt();
    s.run.shape.counterStart = q.value(7).toLongLong();
    s.run.shape.firstNumber = q.value(8).toLongLong();
    s.run.shape.descending = q.value(9).toInt() != 0;
    s.firstRun = QDateTime::fromString(q.value(10).toString(), Qt::ISODateWithMs);
    s.lastRun = QDateTime::fromString(q.value(11).toString(), Qt::ISODateWithMs);
    // NULL and 0 are different answers: only a stored number is passed on, as toLongLong would
    // turn NULL into 0.
    if (!q.value(12).isNull())
        s.lastKnown = q.value(12).toLongLong();
    s.savedCount = q.value(13).toLongLong();
    return s;
}

} // namespace

// Address and folder decide; the key's base is not compared. If several bases share them, the
// series run last is returned, and the higher id settles a tie.
std::optional<SeriesInfo> SeriesHistory::find(const SeriesKey& key, bool* failed) const
{
    QSqlQuery q(QSqlDatabase::database(m_connection));
    q.prepare(QStringLiteral("SELECT ") + kSeriesColumns
              + QStringLiteral(" FROM series s WHERE s.address = ? AND s.folder = ?"
                               " ORDER BY s.last_run DESC, s.id DESC LIMIT 1"));
    q.addBindValue(key.address);
    q.addBindValue(key.folder);
    const bool ran = q.exec();
    // Lets a caller tell a query that failed from a series that is not there, since both return
    // nullopt. The pointer may be null.
    if (failed)
        *failed = !ran;
    if (!ran || !q.next())
        return std::nullopt;
    return seriesFrom(q);
}

// NULL columns come back as empty texts and a size of 0, which undoes what `bindText` and the size
// binding store. The map puts the images in order of number. A failed query gives an empty map,
// the same as a series without images.
std::map<qint64, ImageRecord> SeriesHistory::images(qint64 seriesId) const
{
    std::map<qint64, ImageRecord> out;
    QSqlQuery q(QSqlDatabase::database(m_connection));
    q.prepare(QStringLiteral("SELECT number, state, file, size, etag, last_modified, reason FROM images"
                             " WHERE series_id = ?"));
    q.addBindValue(seriesId);
    if (!q.exec())
        return out;
    while (q.next()) {
        ImageRecord r;
        r.number = q.value(0).toLongLong();
        r.state = stateOf(q.value(1).toString());
        r.file = q.value(2).toString();
        r.size = q.value(3).toLongLong();
        r.etag = q.value(4).toString();
        r.lastModified = q.value(5).toString();
        r.reason = q.value(6).toString();
        out[r.number] = r;
    }
    return out;
}

// The series run last comes first. A failed query looks like an empty history.
std::vector<SeriesInfo> SeriesHistory::list() const
{
    std::vector<SeriesInfo> out;
    QSqlQuery q(QSqlDatabase::database(m_connection));
    if (!q.exec(QStringLiteral("SELECT ") + kSeriesColumns + QStringLiteral(" FROM series s ORDER BY s.last_run DESC, s.id DESC")))
        return out;
    while (q.next())
        out.push_back(seriesFrom(q));
    return out;
}

// Only the series row is named; its images go with it through the cascade, which works because
// `open` turned foreign keys on for this connection. The image files on disk are not touched, and
// an unknown id is no error.
std::optional<HistoryError> SeriesHistory::remove(qint64 seriesId)
{
    QSqlQuery q(QSqlDatabase::database(m_connection));
    q.prepare(QStringLiteral("DELETE FROM series WHERE id = ?"));
    q.addBindValue(seriesId);
    if (!q.exec())
        return errorOf(q.lastError());
    return std::nullopt;
}

std::optional<HistoryError> SeriesHistory::clear()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection);
    QSqlQuery q(db);
    if (!db.transaction())
        return errorOf(db.lastError());
    // The images go first, as they refer to the series. If either statement fails, both tables
    // stay as they were.
    if (!q.exec(QStringLiteral("DELETE FROM images")) || !q.exec(QStringLiteral("DELETE FROM series"))) {
        const HistoryError e = errorOf(q.lastError());
        db.rollback();
        return e;
    }
    if (!db.commit())
        return errorOf(db.lastError());
    return std::nullopt;
}
