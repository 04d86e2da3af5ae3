#pragma once
// Where a numbered series ends, found with few questions: steps that double
// from the first number until one is missing, then halving the distance
// between the last number found and the first one missing. A missing number
// that would end the series is believed only when the few after it are
// missing too, so a series with small holes is not cut short. No I/O: the
// caller asks the server about dalsi() and hands the answer to odpoved().

#include <QString>

#include <optional>
#include <set>

class HledaniKonce {
public:
    // sirka: the number's fixed width (its leading zeros), 0 when it grows
    // freely. mezera: how many missing numbers in a row a series may skip.
    HledaniKonce(qint64 prvni, int sirka, int mezera);

    bool hotovo() const { return !m_dalsi.has_value(); }
    // The number to ask about next; only while !hotovo().
    qint64 dalsi() const { return *m_dalsi; }
    void odpoved(bool existuje);

    // After hotovo(): the first number itself is missing, or the last number found.
    bool prvni_chybi() const { return m_lo < 0; }
    qint64 posledni() const { return m_lo; }
    int dotazu() const { return m_dotazu; }

    // The number as the series spells it: 7 -> "007" at width 3; past the width it grows.
    QString text(qint64 cislo) const;

    static constexpr qint64 kNejvyssi = 2147483647;   // serial numbers are 32-bit

private:
    void rozhodni();
    // The first number after `od` not yet known to be missing, up to `az`.
    std::optional<qint64> neovereno(qint64 od, qint64 az) const;

    qint64 m_prvni;
    int m_sirka;
    int m_mezera;
    qint64 m_lo = -1;                   // the highest number found
    std::set<qint64> m_chybi;           // numbers seen missing
    std::optional<qint64> m_overit;     // a missing number met by a doubled step, not yet believed
    std::optional<qint64> m_dalsi;
    bool m_skok = false;                // the number asked about is a doubled step
    bool m_zacatek = true;              // the first number is not yet asked about
    int m_dotazu = 0;
};
