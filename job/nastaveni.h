#pragma once
// The program's settings, kept with QSettings (organisation and application
// "Pixlovec"). Each default keeps the series rules as they always were,
// except the retries.

#include <QString>

#include <algorithm>

class QSettings;

// "Pixlovec/" and the program's version.
QString vychozi_agent();

struct Nastaveni {
    enum class PriChybe { Ukoncit, Preskocit };
    enum class Referer { Zadny, Slozka, Vlastni };
    int parallel = 1;                         // kParallelRange, key "parallel"
    PriChybe on_error = PriChybe::Ukoncit;    // key "on_error": "stop" | "skip"
    int retries = 2;                          // kRetriesRange, key "retries"
    Referer referer = Referer::Zadny;         // key "referer": "none" | "folder" | "custom"
    QString referer_text;                     // key "referer_text"
    bool skip_existing = false;               // key "skip_existing": true | false
    bool prefetch = true;                     // key "prefetch": true | false
    int probe_gap = 3;                        // kProbeGapRange, key "probe_gap": missing numbers a series may skip
    bool history = true;                      // key "history": series are remembered
    bool refetch_deleted = false;             // key "refetch_deleted": an update fetches deleted files again
    bool placeholders = true;                 // key "placeholders": refuse a host's placeholders for missing numbers
    bool server_time = true;                  // key "server_time": a saved file keeps the server's Last-Modified

    // The "Server" page.
    QString user_agent = vychozi_agent();     // key "user_agent"; empty sends none
    QString cookies_file;                     // key "cookies_file": a cookies.txt, read at each job's start
    QString headers;                          // key "headers": "Name: value" lines
    double pause_min = 0;                     // 0..600 s in tenths, key "pause_min"
    double pause_max = 0;                     // pause_min..600 s, key "pause_max"
    int max_per_server = 0;                   // kMaxPerServerRange connections to one host, 0 no limit; key "max_per_server"
    int max_speed = 0;                        // kMaxSpeedRange KiB/s for the whole job, 0 none; key "max_speed"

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
    QString kam_ulozit;            // key "last_folder"
    QString nazev_souboru;         // key "last_name"
    int delka_cisla = 1;           // 1..9, key "last_width"
    QString pocitat_obrazky_od;    // digits, key "last_counter"; empty: none kept
};

// Missing or unusable keys come back empty (the folder, the counter) or 1 (the width).
PosledniVstupy nacti_posledni_vstupy(const QSettings& s);
void uloz_posledni_vstupy(QSettings& s, const PosledniVstupy& v);
