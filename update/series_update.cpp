#include "update/series_update.h"

#include "history/series_history.h"
#include "job/hledani_zadani.h"
#include "job/series_files.h"
#include "job/series_key.h"
#include "net/hledani_posledniho.h"
#include "net/transfer_series.h"

#include <QFileInfo>

struct SeriesUpdate::State {
    VstupyOkna vstupy;
    Nastaveni nastaveni;
    SeriesHistory* history = nullptr;
    SerieKdekoli serie;
    std::optional<SeriesKey> key;
    bool known = false;   // the history has the series
    QString firstAddress;
    SeriesShape shape;
    std::map<qint64, ImageState> recorded;
    std::set<qint64> present;
    qint64 searchedFrom = 0;
    std::shared_ptr<TransferSeries> transfers;
};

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

std::optional<QString> SeriesUpdate::start(const VstupyOkna& vstupy, const Nastaveni& n, SeriesHistory* history)
{
    if (running())
        return std::nullopt;
    const auto zadani = zadani_hledani(vstupy.adresa1, vstupy.adresa2);
    if (const auto* chyba = std::get_if<QString>(&zadani))
        return *chyba;
    if (vstupy.kam_ulozit.isEmpty())
        return QStringLiteral("Není zadáno umístění, kam budou obrázky staženy.");

    auto st = std::make_unique<State>();
    st->vstupy = vstupy;
    st->nastaveni = n;
    st->history = history;
    st->serie = std::get<SerieKdekoli>(zadani);
    st->key = seriesKey(vstupy.adresa1, vstupy.adresa2, vstupy.kam_ulozit, vstupy.nazev_souboru);
    std::optional<SeriesInfo> info;
    if (history && st->key)
        info = history->find(*st->key);
    std::optional<qint64> lastKnown;
    if (info) {
        st->known = true;
        st->shape = info->run.shape;
        st->firstAddress = info->run.firstAddress;
        lastKnown = info->lastKnown;
        for (const auto& [number, image] : history->images(info->id)) {
            st->recorded[number] = image.state;
            if (image.state == ImageState::Saved && QFileInfo(image.file).isFile() && QFileInfo(image.file).size() > 0)
                st->present.insert(number);
        }
    } else {
        auto shape = seriesShape(vstupy, st->serie);
        if (const auto* chyba = std::get_if<QString>(&shape))
            return *chyba;
        st->shape = std::get<SeriesShape>(shape);
        st->firstAddress = ocistena_adresa(vstupy.adresa1);
    }
    // Files of the series that the history does not know of (another
    // program's, or from before it) count as saved.
    for (qint64 number : numbersInFolder(vstupy.kam_ulozit, vstupy.nazev_souboru, st->shape))
        st->present.insert(number);
    if (!lastKnown) {
        for (qint64 number : st->present)
            if (!lastKnown || st->shape.place(number) > st->shape.place(*lastKnown))
                lastKnown = number;
    }

    auto transfers = TransferSeries::create(m_base, n);
    if (const auto* chyba = std::get_if<QString>(&transfers))
        return *chyba;
    st->transfers = std::get<std::shared_ptr<TransferSeries>>(transfers);
    m_state = std::move(st);
    m_plan = {};
    m_requests = 0;

    if (m_state->shape.descending) {
        // The search only goes up; a series that runs down ends where the
        // second address says.
        const auto obe = serie_kdekoli(ocistena_adresa(vstupy.adresa1), ocistena_adresa(vstupy.adresa2));
        endFound(obe ? std::optional<qint64>(obe->posledni) : lastKnown);
        return std::nullopt;
    }
    search(lastKnown.value_or(m_state->shape.firstNumber));
    return std::nullopt;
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
    in.refetchDeleted = st.nastaveni.refetch_deleted;
    m_plan = planUpdate(in);

    const QString endAddress = adresa_kdekoli(st.serie, *end);
    if (m_events.newEnd)
        m_events.newEnd(endAddress);
    const int width = pevna_sirka(st.serie);
    const qint64 deleted = m_plan.skippedFor(SkipReason::Deleted);
    const std::vector<qint64> numbers = m_plan.fetch();
    if (numbers.empty()) {
        if (m_events.nothingNew)
            m_events.nothingNew({*end, width, deleted});
        return;
    }
    UpdateRun run;
    run.numbers = numbers;
    run.firstFresh = m_plan.again.size();
    run.deletedSkipped = deleted;
    run.numberWidth = width;
    VstupyOkna v = st.vstupy;
    v.adresa1 = st.firstAddress;
    v.adresa2 = endAddress;
    v.pocitat_obrazky_od = QString::number(st.shape.counterStart);
    v.delka_cisla = st.shape.width;
    if (m_events.start)
        m_events.start(v, run);
}
