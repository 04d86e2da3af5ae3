#pragma once
// The command line. The program takes no arguments of its own besides
// --help and --version, which are answered before any window or display is
// needed; Qt's options (-platform, -style, …) are left for QApplication, which
// takes them out of argv, so whatever remains after it is unknown.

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

// `arguments` as QCoreApplication has them after Qt took its own: an answer
// for the first one that is left, the program's name aside.
std::optional<CommandLineAnswer> leftover(const QStringList& arguments);

// Prints the answer where it belongs; returns its exit code.
int print(const CommandLineAnswer& answer);

} // namespace command_line
