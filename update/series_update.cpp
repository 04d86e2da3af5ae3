#include "update/series_update.h"

#include "history/series_history.h"
#include "job/hledani_zadani.h"
#include "job/series_files.h"
#include "job/series_key.h"
#include "net/hledani_posledniho.h"
#include "net/transfer_series.h"
#include "words/update_summary.h"

#include <QFileInfo>

struct SeriesUpdate::State {
    VstupyOkna vstupy;
    Nastaveni nastaveni;
    SeriesHistory* history = nullptr;
    SerieKdekoli serie;
    std::optional<SeriesKey> key;
    bool known = false;   // the history has the series
    bool historyUnread = false;
    QString firstAddress;
    SeriesShape shape;
    std::map<qint64, ImageState> recorded;
    std::set<qint64> present;
    // The series' files in the folder that the history has no file for
    // (never ended, failed or missing then), by number.
    std::map<qint64, SeriesFile> unrecorded;
    std::optional<qint64> lastKnown;   // as the history had it
    qint64 searchedFrom = 0;
    std::shared_ptr<TransferSeries> transfers;

    // What the history has of the series, when it can be read; a history
    // that fails to read is dropped so that nothing is written to it.
    std::optional<SeriesInfo> readHistory(bool historyOn);
    // Of a series the history has: its names, shape and images. The text of
    // the error when names given contradict the history's.
    std::optional<QString> takeFromHistory(const SeriesInfo& info, const GivenNames& given);
    // Of a series the history does not have: the shape the fields give.
    std::optional<QString> takeFromFields();
    // The series' files in the folder.
    void readFolder();
    // Where the search for the end starts: the last number the history knew
    // to exist, else the furthest file in the folder.
    std::optional<qint64> searchStart() const;
};

namespace {

// The fields as checked before anything is read: the series the two
// addresses name, or the text of the input error.
std::variant<SerieKdekoli, QString> seriesOfFields(const VstupyOkna& vstupy)
{
    auto zadani = zadani_hledani(vstupy.adresa1, vstupy.adresa2);
    if (std::holds_alternative<QString>(zadani))
        return zadani;
    if (vstupy.kam_ulozit.isEmpty())
        return QStringLiteral("Není zadáno umístění, kam budou obrázky staženy.");
    return zadani;
}

} // namespace

std::optional<SeriesInfo> SeriesUpdate::State::readHistory(bool historyOn)
{
    std::optional<SeriesInfo> info;
    bool unread = historyOn && !history;
    if (history && key) {
        info = history->find(*key, &unread);
        if (unread)
            history = nullptr;   // worked from the folder, and nothing written to a file that fails
    }
    historyUnread = unread;
    return info;
}

std::optional<QString> SeriesUpdate::State::takeFromHistory(const SeriesInfo& info, const GivenNames& given)
{
    const SeriesShape& h = info.run.shape;
    const QString& base = info.run.key.base;
    if (namesContradict(base, h, given))
        return namesContradictHistory(base, h.width, h.counterStart);
    // The history's names, whatever the fields say: the files are those it saved.
    vstupy.nazev_souboru = base;
    key->base = base;
    known = true;
    shape = info.run.shape;
    firstAddress = info.run.firstAddress;
    lastKnown = info.lastKnown;
    for (const auto& [number, image] : history->images(info.id)) {
        recorded[number] = image.state;
        if (image.state == ImageState::Saved && QFileInfo(image.file).isFile() && QFileInfo(image.file).size() > 0)
            present.insert(number);
    }
    return std::nullopt;
}

std::optional<QString> SeriesUpdate::State::takeFromFields()
{
    auto fromFields = seriesShape(vstupy, serie);
    if (const auto* chyba = std::get_if<QString>(&fromFields))
        return *chyba;
    shape = std::get<SeriesShape>(fromFields);
    firstAddress = ocistena_adresa(vstupy.adresa1);
    return std::nullopt;
}

void SeriesUpdate::State::readFolder()
{
    // Files of the series that the history does not know of (another
    // program's, or from before it) count as saved.
    for (const SeriesFile& f : seriesFiles(vstupy.kam_ulozit, vstupy.nazev_souboru, shape.width, shape.counterStart)) {
        if (f.size <= 0)
            continue;
        const qint64 number = shape.numberAt(f.counter - shape.counterStart);
        present.insert(number);
        // A copy's, a placeholder's or a trashed file keeps what the history says of it.
        const auto rec = recorded.find(number);
        if (rec == recorded.end() || rec->second == ImageState::Failed || rec->second == ImageState::Missing)
            unrecorded[number] = f;
    }
}

std::optional<qint64> SeriesUpdate::State::searchStart() const
{
    if (lastKnown)
        return lastKnown;
    std::optional<qint64> furthest;
    for (qint64 number : present)
        if (!furthest || shape.place(number) > shape.place(*furthest))
            furthest = number;
    return furthest;
}

std::set<qint64> numbersInFolder(const QString& folder, const QString& base, const SeriesShape& shape)
{
    std::set<qint64> out;
    for (const SeriesFile& f : seriesFiles(folder, base, shape.width, shape.counterStart))
        if (f.size > 0)
            out.insert(shape.numberAt(f.counter - shape.counterStart));
    return out;
}

SeriesUpdate::SeriesUpdate(QObject* owner, TransferSettings base, UpdateEvents events)
    : m_owner(owner), m_base(std::move(base)), m_events(std::move(events))
{
}

SeriesUpdate::~SeriesUpdate() = default;

bool SeriesUpdate::running() const
{
    return m_hledani && m_hledani->bezi();
}

void SeriesUpdate::stop()
{
    if (m_hledani)
        m_hledani->zastav();
}

std::optional<QString> SeriesUpdate::start(const VstupyOkna& vstupy, const Nastaveni& n, SeriesHistory* history,
                                           const GivenNames& given)
{
    if (running())
        return std::nullopt;
    const auto serie = seriesOfFields(vstupy);
    if (const auto* chyba = std::get_if<QString>(&serie))
        return *chyba;

    auto st = std::make_unique<State>();
    st->vstupy = vstupy;
    st->nastaveni = n;
    st->history = history;
    st->serie = std::get<SerieKdekoli>(serie);
    st->key = seriesKey(vstupy.adresa1, vstupy.adresa2, vstupy.kam_ulozit, vstupy.nazev_souboru);
    const std::optional<SeriesInfo> info = st->readHistory(n.history);
    if (const auto chyba = info ? st->takeFromHistory(*info, given) : st->takeFromFields())
        return chyba;
    st->readFolder();
    const std::optional<qint64> from = st->searchStart();

    auto transfers = TransferSeries::create(m_base, n);
    if (const auto* chyba = std::get_if<QString>(&transfers))
        return *chyba;
    st->transfers = std::get<std::shared_ptr<TransferSeries>>(transfers);
    m_state = std::move(st);
    m_plan = {};
    m_requests = 0;
    searchForEnd(from);
    return std::nullopt;
}

void SeriesUpdate::searchForEnd(std::optional<qint64> lastKnown)
{
    const State& st = *m_state;
    if (st.shape.descending) {
        // The search only goes up; a series that runs down ends where the
        // second address says.
        const auto obe = serie_kdekoli(ocistena_adresa(st.vstupy.adresa1), ocistena_adresa(st.vstupy.adresa2));
        endFound(obe ? std::optional<qint64>(obe->posledni) : lastKnown);
        return;
    }
    search(lastKnown.value_or(st.shape.firstNumber));
}

void SeriesUpdate::search(qint64 from)
{
    State& st = *m_state;
    st.searchedFrom = from;
    SerieKdekoli s = st.serie;
    s.prvni = from;
    m_hledani.reset();
    m_hledani = std::make_unique<HledaniPosledniho>(
        m_owner, st.transfers, st.nastaveni, s,
        UdalostiHledani{
            [this](const QString& cislo) {
                ++m_requests;
                if (m_events.progress)
                    m_events.progress(cislo);
            },
            [this](qint64 posledni, const QString&, int) { endFound(posledni); },
            [this] {
                // The last number known is gone from the server: from the first, as a search does.
                if (m_state->searchedFrom != m_state->shape.firstNumber)
                    search(m_state->shape.firstNumber);
                else
                    endFound(std::nullopt);
            },
            [this](const FailureReason& proc) {
                if (m_events.failed)
                    m_events.failed({EndSearchOutcome::End::Failed, {}, {}, 0, proc});
            },
        });
    m_hledani->zacni();
}

void SeriesUpdate::endFound(std::optional<qint64> end)
{
    State& st = *m_state;
    if (!end) {
        if (m_events.failed)
            m_events.failed({EndSearchOutcome::End::FirstMissing, {}, {}, 0, {}});
        return;
    }
    if (st.history && st.known && st.key)
        st.history->setLastKnown(*st.key, end);

    UpdateInput in;
    in.shape = st.shape;
    in.recorded = st.recorded;
    in.present = st.present;
    in.end = end;
    in.lastKnown = st.lastKnown;
    in.refetchDeleted = st.nastaveni.refetch_deleted;
    m_plan = planUpdate(in);

    const QString endAddress = adresa_kdekoli(st.serie, *end);
    const std::vector<qint64> numbers = m_plan.fetch();
    // The files a killed or foreign job left without a record are the
    // series' saved images from now on: its history is whole again. Of a
    // series the history does not know, only once a job of it follows.
    if (st.history && st.key && !m_plan.misfit && (st.known || !numbers.empty())) {
        std::vector<ImageRecord> adopted;
        for (const auto& [number, f] : st.unrecorded) {
            if (st.shape.place(number) > st.shape.place(*end))
                continue;
            ImageRecord r;
            r.number = number;
            r.state = ImageState::Saved;
            r.file = QFileInfo(f.path).absoluteFilePath();
            r.size = f.size;
            adopted.push_back(r);
        }
        if (!adopted.empty())
            (void)st.history->record({*st.key, st.firstAddress, endAddress, st.shape}, adopted);   // as the recorder: the update goes on regardless
    }
    if (m_events.newEnd)
        m_events.newEnd(endAddress);
    const int width = pevna_sirka(st.serie);
    const qint64 deleted = m_plan.skippedFor(SkipReason::Deleted);
    if (numbers.empty()) {
        if (m_events.nothingNew)
            m_events.nothingNew({*end, width, deleted, m_plan.misfit, st.historyUnread});
        return;
    }
    UpdateRun run;
    run.numbers = numbers;
    run.firstFresh = m_plan.again.size();
    run.refetched = m_plan.refetched;
    run.deletedSkipped = deleted;
    run.historyUnread = st.historyUnread;
    run.numberWidth = width;
    VstupyOkna v = st.vstupy;
    v.adresa1 = st.firstAddress;
    v.adresa2 = endAddress;
    v.pocitat_obrazky_od = QString::number(st.shape.counterStart);
    v.delka_cisla = st.shape.width;
    if (m_events.start)
        m_events.start(v, run);
}
