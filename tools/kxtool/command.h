// kxtool's subcommands register themselves here, one source file each, so the tool grows
// without a central list to edit.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kxtool {

// Exit codes shared by every subcommand.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

using Run = std::function<int(const std::vector<std::string>& args)>;

struct Command {
    std::string name;
    std::string usage;    // first line of --help
    std::string summary;  // its one line in `kxtool help`
    std::string help;     // the rest of --help
    Run run;
};

std::vector<Command>& Commands();

struct RegisterCommand {
    explicit RegisterCommand(Command command) { Commands().push_back(std::move(command)); }
};

// `info FILE` picks a handler by the file's lower-case extension.
using InfoRun = std::function<int(const std::string& path, bool json, bool vertices)>;

struct InfoHandler {
    std::vector<std::string> extensions;
    InfoRun run;
};

std::vector<InfoHandler>& InfoHandlers();

struct RegisterInfo {
    explicit RegisterInfo(InfoHandler handler) { InfoHandlers().push_back(std::move(handler)); }
};

// One line on stderr saying what failed, whatever names it quotes (io::OneLine); returns kFailed.
int Fail(const std::string& message);
// Fail, with the engine's cause of its latest failure after what failed:
// "kxtool: info: cannot read image x.png: PNG: IDAT: CRC error".
int FailWithCause(const std::string& message);
// message, then ": " and the engine's cause when it recorded one.
std::string WithCause(const std::string& message);
// Usage error on stderr; returns kUsage.
int UsageError(const std::string& message);
// JSON string literal with escapes.
std::string JsonString(const std::string& text);
// The engine's extension (io::functions::Extension) of the file name, lower-cased: kxtool takes
// its file kinds in any case (.PNG, .Jpeg). "" when the file name has no dot.
std::string LowerExtension(const std::string& path);

}  // namespace kxtool
