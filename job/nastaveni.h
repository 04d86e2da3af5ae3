#pragma once
// The program's settings, kept with QSettings (organisation and application
// "Pixlovec"). Each setting's key, default and range are its row in
// job/settings_table.cpp; each default keeps the series rules as they always
// were, except the retries.

#include <QString>

#include <algorithm>

class QSettings;

// "Pixlovec/" and the program's version.
QString vychozi_agent();

struct Nastaveni {
    enum class PriChybe { Ukoncit, Preskocit };
    enum class Referer { Zadny, Slozka, Vlastni };

    // Every member at its row's default.
    Nastaveni();

    int parallel;                 // images at once
    PriChybe on_error;
    int retries;
    Referer referer;
    QString referer_text;         // sent when the referer is Vlastni
    bool skip_existing;
    bool prefetch;
    int probe_gap;                // missing numbers a series may skip
    bool history;                 // series are remembered
    bool refetch_deleted;         // an update fetches deleted files again
    bool placeholders;            // refuse a host's placeholders for missing numbers
    bool server_time;             // a saved file keeps the server's Last-Modified

    // The "Server" page.
    QString user_agent;           // empty sends none
    QString cookies_file;         // a cookies.txt, read at each job's start
    QString headers;              // "Name: value" lines
    double pause_min;             // s, in tenths
    double pause_max;             // s, never below pause_min
    int max_per_server;           // connections to one host, 0 no limit
    int max_speed;                // KiB/s for the whole job, 0 none

    bool operator==(const Nastaveni&) const = default;
};

// The Referer sent with the image at url; empty: none.
QString referer_pro(const Nastaveni& n, const QString& url);
constexpr double kNejdelsiPauza = 600;       // s
constexpr int kNejvyssiRychlost = 1048576;   // KiB/s

// The range of a whole-number setting, one for what is read back, what the
// dialog offers and what the rules that use it accept.
struct SettingRange {
    int min;
    int max;
    constexpr int clamp(int v) const { return std::clamp(v, min, max); }
};
constexpr SettingRange kParallelRange{1, 8};
constexpr SettingRange kRetriesRange{0, 10};
constexpr SettingRange kProbeGapRange{0, 20};
constexpr SettingRange kMaxPerServerRange{0, 8};
constexpr SettingRange kMaxSpeedRange{0, kNejvyssiRychlost};

// A value that cannot be read or is out of range falls back to its default,
// key by key: a hand-edited file never costs the other settings.
Nastaveni nacti_nastaveni(const QSettings& s);
void uloz_nastaveni(QSettings& s, const Nastaveni& n);

// What the user typed for the last job that was started, offered again when
// the window opens. The addresses are not kept.
struct PosledniVstupy {
    QString kam_ulozit;            // the folder
    QString nazev_souboru;         // the base of the names
    int delka_cisla = 1;           // the counter's width, 1..9
    QString pocitat_obrazky_od;    // the counter's first value, digits; empty: none kept
};

// Missing or unusable keys come back empty (the folder, the counter) or 1 (the width).
PosledniVstupy nacti_posledni_vstupy(const QSettings& s);
void uloz_posledni_vstupy(QSettings& s, const PosledniVstupy& v);
