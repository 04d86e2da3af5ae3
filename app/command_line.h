#pragma once
// The command line, read before any window or display is needed: --help and
// --version are answered at once; anything besides Qt's own options (-platform,
// -style, …) runs a job without a window (cli/); with none the window opens.

#include <QStringList>

#include <optional>
#include <string>

struct CommandLineAnswer {
    int exit_code = 0;
    std::string text;   // a whole line or lines, ending with a newline
    bool to_stderr = false;
};

namespace command_line {

// --help or --version anywhere: the text to print, and no window.
std::optional<CommandLineAnswer> informational(int argc, const char* const* argv);

// The arguments that are not Qt's own options, the program's name aside:
// none opens the window, any runs the command line.
QStringList own_arguments(int argc, const char* const* argv);

// `arguments` as QCoreApplication has them after Qt took its own: an answer
// for the first one that is left, the program's name aside.
std::optional<CommandLineAnswer> leftover(const QStringList& arguments);

// The window is to open but there is nowhere to show it: no X or Wayland
// display, and no Qt platform named (-platform, QT_QPA_PLATFORM). The answer
// says so in Czech with the way to run without a window, exit code 2;
// asked before the application is made, which would abort.
std::optional<CommandLineAnswer> no_display(int argc, const char* const* argv);

// Prints the answer where it belongs; returns its exit code.
int print(const CommandLineAnswer& answer);

} // namespace command_line
