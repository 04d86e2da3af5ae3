#include "app/command_line.h"

#include <cstdio>
#include <string_view>

namespace {

const char* const kHelp =
    "Použití: pixlovec [přepínač]\n"
    "Stáhne číslovanou sérii obrázků z webu; vše se zadává v okně.\n"
    "\n"
    "  -h, --help     vypíše tento návod\n"
    "      --version  vypíše verzi programu\n"
    "\n"
    "Přepínače Qt, například -platform nebo -style, platí jako u jiných programů Qt.\n";

} // namespace

namespace command_line {

std::optional<CommandLineAnswer> informational(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h")
            return CommandLineAnswer{0, kHelp, false};
        if (arg == "--version")
            return CommandLineAnswer{0, "Pixlovec " PIXLOVEC_VERSION "\n", false};
    }
    return std::nullopt;
}

std::optional<CommandLineAnswer> leftover(const QStringList& arguments)
{
    if (arguments.size() < 2)
        return std::nullopt;
    const QString text = QStringLiteral("pixlovec: neznámý přepínač nebo argument „%1“ (přepínače vypíše pixlovec --help)\n")
                             .arg(arguments.at(1));
    return CommandLineAnswer{2, text.toStdString(), true};
}

int print(const CommandLineAnswer& answer)
{
    std::fputs(answer.text.c_str(), answer.to_stderr ? stderr : stdout);
    return answer.exit_code;
}

} // namespace command_line
