/*
 * Works out from the arguments and the environment whether the program answers with a text or goes
 * on. Three of the functions return either nothing, meaning carry on, or a CommandLineAnswer,
 * which print() writes out and turns into the exit code. The functions that take argv only read
 * it, so Qt and a program started later still find their options there. own_arguments() drops Qt's
 * options by the two name tables, and no_display() matters only when nothing is left after that.
 * leftover() works on the list that Qt has already shortened.
 */
#include "app/command_line.h"

#include "cli/options.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

// The help is put together from three pieces: this one, the lines from options_help() and
// kHelpEnd. The blank line at the end sets the option lines apart. The exit codes listed in
// kHelpEnd must agree with the code; leftover() and no_display() answer with 2.
const char* const kHelpStart =
    "Použití: pixlovec [přepínač Qt]\n"
    "        pixlovec PRVNÍ POSLEDNÍ [přepínače]\n"
    "        pixlovec PRVNÍ --find-last [přepínače]\n"
    "        pixlovec PRVNÍ --print-last\n"
    "        pixlovec PRVNÍ [POSLEDNÍ] --new [přepínače]\n"
    "        pixlovec --batch SOUBOR [přepínače]\n"
    "        pixlovec --check SLOŽKA [PRVNÍ POSLEDNÍ] [--refetch] [přepínače]\n"
    "Stáhne číslovanou sérii obrázků z webu. Bez adres otevře okno; s adresami\n"
    "stáhne sérii od PRVNÍ po POSLEDNÍ adresu bez okna a bez displeje, s pravidly\n"
    "a nastavením okna. Přepínače platí jen pro tento běh a neukládají se.\n"
    "\n";

// After the options' lines, which the command line's options give.
const char* const kHelpEnd =
    "  -h, --help            vypíše tento návod\n"
    "      --version         vypíše verzi programu\n"
    "\n"
    "\n"
    "Je-li standardní chybový výstup terminál, ukazuje na něm řádek s průběhem\n"
    "a nad ním chyby. Na standardní výstup jde řádek za každý obrázek, pokud to\n"
    "není tentýž terminál. Chyby jdou na standardní chybový výstup.\n"
    "\n"
    "Nastavení: ~/.config/Pixlovec/Pixlovec.conf (jako v okně); přepínače je pro\n"
    "tento běh přepíší. Historie sérií: ~/.local/share/Pixlovec/historie.sqlite.\n"
    "Proměnné prostředí: http_proxy, https_proxy, no_proxy (proxy),\n"
    "XDG_CONFIG_HOME a XDG_DATA_HOME (kde jsou soubory), CURL_CA_BUNDLE\n"
    "a SSL_CERT_FILE (důvěryhodné certifikáty).\n"
    "\n"
    "Návratové hodnoty:\n"
    "  0    všechny obrázky staženy, nebo nic nového; s --check všechny soubory\n"
    "       v pořádku\n"
    "  1    některé obrázky se nepodařilo stáhnout a úloha pokračovala (skip);\n"
    "       s --check některé soubory poškozené, zástupné nebo stejné\n"
    "  2    chybné zadání: přepínače, adresy, kontrola vstupů; okno bez displeje;\n"
    "       s --check složka neexistuje nebo v ní není série\n"
    "  3    úloha skončila chybou\n"
    "  4    v dávce se některé řádky nepodařily\n"
    "  5    tuto sérii právě stahuje jiný proces (úloha nebo --new)\n"
    "  129  ukončeno signálem SIGHUP, 130 klávesami Ctrl+C, 143 signálem SIGTERM\n"
    "  141  standardní výstup zavřen (například | head); uložené obrázky zůstanou\n"
    "\n"
    "Příklady:\n"
    "  pixlovec https://example.org/g/img001.jpg https://example.org/g/img120.jpg \\\n"
    "      -o galerie\n"
    "  pixlovec https://example.org/g/img001.jpg --new -o galerie -q\n"
    "  pixlovec --batch galerie.txt --new --on-error skip\n"
    "  pixlovec --check galerie --refetch\n"
    "\n"
    "Přepínače Qt, například -platform nebo -style, platí pro okno jako u jiných\n"
    "programů Qt. Podrobnosti: man pixlovec\n";

// Qt's own options (QGuiApplication, QApplication), which it takes out of
// argv itself; each as -name or --name.
const char* const kQtWithValue[] = {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
                                    "qwindowicon", "qwindowtitle", "style", "stylesheet", "session", "display",
                                    "geometry", "title", "name", "visual"};
// These take no value, so the argument after them is still looked at. A name put in the wrong
// table would either swallow an argument of the user's or let a value pass for one.
const char* const kQtAlone[] = {"reverse", "nograb", "dograb", "widgetcount", "testability", "sync"};

} // namespace

namespace command_line {

// The first of the two options found from the left decides, and what stands beside it is not
// checked.
std::optional<CommandLineAnswer> informational(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // The whole argument must match, so "--help=x" is not a request for help.
        if (arg == "--help" || arg == "-h")
            return CommandLineAnswer{0, kHelpStart + options_help().toStdString() + kHelpEnd, false};
        if (arg == "--version")
            return CommandLineAnswer{0, "Pixlovec " PIXLOVEC_VERSION "\n", false};
    }
    // Neither was asked for, so the caller goes on.
    return std::nullopt;
}

// Follows Qt's way of reading options without removing anything from argv. For "-platform
// offscreen --style=fusion a.jpg" the first name takes the next argument with it, the second holds
// its value after "=", and only "a.jpg" is returned.
QStringList own_arguments(int argc, const char* const* argv)
{
    QStringList own;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view name = arg;
        // One or two dashes are equal to Qt, so both are cut off before the lookup. An argument
        // without a dash gets an empty name, which matches nothing in the tables and is therefore
        // kept.
        if (name.starts_with("--"))
            name.remove_prefix(2);
        else if (name.starts_with("-"))
            name.remove_prefix(1);
        else
            name = {};
        // Without "=" find() gives npos and substr() keeps the whole name.
        name = name.substr(0, name.find('='));
        bool qt = false;
        for (const char* q : kQtAlone)
            qt = qt || name == q;
        bool with_value = false;
        for (const char* q : kQtWithValue)
            with_value = with_value || name == q;
        // The value is a separate argument only when there is no "=". If the option comes last, i
        // moves past the end and the loop simply stops.
        if (with_value && arg.find('=') == std::string_view::npos) {
            ++i;   // its value
            continue;
        }
        // The debugger's option is matched by its beginning, since its value may follow in the
        // same argument.
        if (qt || with_value || name.starts_with("qmljsdebugger"))
            continue;
        // The original argument is kept, dashes and value included, decoded by the locale as the
        // shell passed it.
        own << QString::fromLocal8Bit(argv[i]);
    }
    return own;
}

std::optional<CommandLineAnswer> leftover(const QStringList& arguments)
{
    // The first item is the program's name, so a list of one has nothing left over.
    if (arguments.size() < 2)
        return std::nullopt;
    // Only the first leftover is named, even if there are more.
    const QString text = QStringLiteral("pixlovec: neznámý přepínač nebo argument „%1“ (přepínače vypíše pixlovec --help)\n")
                             .arg(arguments.at(1));
    return CommandLineAnswer{2, text.toStdString(), true};
}

std::optional<CommandLineAnswer> no_display(int argc, const char* const* argv)
{
    // One of these is enough. A variable that is set but empty counts as not set.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return std::nullopt;
    }
    // A platform given as an option also lets the window open, since it may need no display. Its
    // value is not checked here; Qt judges it later.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-platform" || arg == "--platform" || arg.starts_with("-platform=")
            || arg.starts_with("--platform="))
            return std::nullopt;
    }
    return CommandLineAnswer{2,
                             "pixlovec: není spuštěno grafické prostředí (proměnná DISPLAY ani WAYLAND_DISPLAY "
                             "není nastavena),\nokno programu nelze otevřít. Bez okna se série stáhne "
                             "příkazem\n  pixlovec PRVNÍ POSLEDNÍ -o SLOŽKA\n(návod vypíše pixlovec --help)\n",
                             true};
}

int print(const CommandLineAnswer& answer)
{
    // fputs() adds no newline, which is why each text brings its own.
    std::fputs(answer.text.c_str(), answer.to_stderr ? stderr : stdout);
    return answer.exit_code;
}

} // namespace command_line
