#pragma once
// One owner for a job's transfers: the settings they all share, built once
// when the job starts (its agent, headers, cookies, its share of the rate and
// the limit per server), and the images asked for early, found again by their
// place in the series. Main thread only.

#include "job/failure_reason.h"
#include "job/placeholder_rules.h"
#include "net/transfer_settings.h"

#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <variant>

struct Nastaveni;
class THTTPGetThread;

// What the program's own fetchers send every transfer with, before a job's
// settings: every type accepted, the program's agent, bodies as they come.
TransferSettings programTransferSettings();

class TransferSeries {
public:
    // `base`: what the front end set for every transfer (time-outs,
    // certificates, the retry timing); the job's settings add the rest. The
    // reason in Czech when its transfers cannot start (a header or agent from
    // a hand-edited settings file, a cookies file that cannot be read).
    static std::variant<std::shared_ptr<TransferSeries>, QString> create(const TransferSettings& base,
                                                                         const Nastaveni& n);
    explicit TransferSeries(TransferSettings settings);
    ~TransferSeries();

    TransferSeries(const TransferSeries&) = delete;
    TransferSeries& operator=(const TransferSeries&) = delete;

    const std::shared_ptr<const TransferSettings>& settings() const { return m_settings; }

    // A transfer the series asked for early, waiting to be taken over.
    struct RetryWait {
        int attempt = 0;
        int of = 0;
        qint64 waitMs = 0;
    };
    struct Ahead {
        std::shared_ptr<THTTPGetThread> worker;
        bool ended = false;                // its completion has arrived
        std::optional<RetryWait> retry;    // it waits for a further attempt
    };
    // Asks for the image at `place` to start once the one before it (the last
    // asked for, or `running`) is about to end; places are asked in order.
    void askAhead(qint64 place, std::shared_ptr<THTTPGetThread> worker,
                  const std::shared_ptr<THTTPGetThread>& running);
    // The image at `place` when it is the next asked for; otherwise every one
    // asked for is dropped and nothing returned.
    std::optional<Ahead> take(qint64 place);
    // Every image asked for ends unreported, its temporary file removed.
    void dropAhead();
    int aheadCount() const { return int(m_ahead.size()); }

    // Why the picture of `number` is not saved, as a placeholder of the host,
    // or nothing; a picture kept is remembered for the ones after it.
    struct Refusal {
        FailureReason reason;
        bool copy = false;   // the same picture as an earlier number's
    };
    std::optional<Refusal> refusedAsPlaceholder(qint64 number, const QString& asked, const QString& finalUrl,
                                                quint64 fingerprint, qint64 size);

    // Events of a worker nobody has taken over yet; false when it is not one
    // of the series' (it was dropped).
    bool noteEnded(const THTTPGetThread* worker);
    bool noteRetry(const THTTPGetThread* worker, RetryWait wait);

private:
    Ahead* find(const THTTPGetThread* worker);

    std::shared_ptr<const TransferSettings> m_settings;
    std::map<qint64, Ahead> m_ahead;
    PlaceholderRules m_placeholders;
};
