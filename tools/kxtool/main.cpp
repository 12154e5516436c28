/*
 * Runs the kxtool command line: main looks up its first argument among the registered commands and
 * passes on the remaining arguments, unless they ask for help. The `info` command works the same
 * way one level down, choosing a handler by the file's lower-cased extension. When no handler
 * matches but the file can be imported, it is converted in a temporary folder and the result is
 * described with its path replaced by the original one. The error helpers print to stderr and
 * return the exit code, so callers can return their result directly.
 */
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "command.h"
#include "facade/kx_api.h"
#include "foundation/functions.h"
#include "foundation/last_error.h"
#include "imported_model.h"

namespace kxtool {

// A function-local static is built on first use, so registration from a namespace-scope object in
// any source file finds the vector ready, whatever order those files are initialised in.
// FindCommand and SortedCommands hand out pointers into it, so nothing may be added while one is
// in use.
std::vector<Command>& Commands() {
    static std::vector<Command> commands;
    return commands;
}

// Built on first use for the same reason as Commands(), and FindInfoHandler likewise returns
// pointers into it.
std::vector<InfoHandler>& InfoHandlers() {
    static std::vector<InfoHandler> handlers;
    return handlers;
}

int Fail(const std::string& message) {
    std::cerr << "kxtool: " << kx::io::OneLine(message) << "\n";
    return kFailed;
}

// An empty last error leaves the message as it is, with no dangling colon.
std::string WithCause(const std::string& message) {
    const char* cause = kx::io::LastError();
    return cause[0] == '\0' ? message : message + ": " + cause;
}

int FailWithCause(const std::string& message) {
    return Fail(WithCause(message));
}

// Returns kUsage where Fail returns kFailed, so a script can tell a mistyped command line from an
// operation that failed.
int UsageError(const std::string& message) {
    std::cerr << "kxtool: " << kx::io::OneLine(message) << " (see --help)\n";
    return kUsage;
}

namespace {

// The length of the well-formed UTF-8 character at text[i] (no overlong form, no surrogate,
// nothing above U+10FFFF); 0 when the byte there starts none.
size_t Utf8Length(const std::string& text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    size_t n = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII characters.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        // After 0xE0 a second byte below 0xA0 would be overlong, and after 0xED one above 0x9F
        // would encode a surrogate (ED A0 80 is U+D800).
        low = c == 0xE0 ? 0xA0 : 0x80;
        high = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        // F0 90 80 80 is U+10000, the first character that needs four bytes, and F4 8F BF BF is
        // U+10FFFF, the last one allowed.
        low = c == 0xF0 ? 0x90 : 0x80;
        high = c == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length test must come first: it stops the evaluation before byte(i + 1) can read past
    // the end. A text ending in E2 82 has three bytes announced but two present, and gives 0.
    if (i + n > text.size() || byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    // Bytes after the second only need the continuation form 10xxxxxx. E2 82 AC passes and returns
    // 3; a two-byte character never enters the loop.
    for (size_t k = 2; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
    }
    return n;
}

}  // namespace

// Names in the engine's files are bytes. Well-formed UTF-8 is copied; any other byte of 0x80 and
// above is written as the character of its Latin-1 reading (\u00XX), so that every output is
// valid JSON and the byte's value can still be read from it.
std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default: {
                const size_t n = c < 0x80 ? (c >= 0x20 ? 1 : 0) : Utf8Length(text, i);
                if (n > 0) {
                    out.append(text, i, n);
                    // The loop's own ++i covers one byte, so a three-byte character advances by
                    // two here.
                    i += n - 1;
                } else {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                }
            }
        }
    }
    return out + "\"";
}

std::string LowerExtension(const std::string& path) {
    // The engine's rule on the file name alone, so that a dot in a folder's name is no extension.
    const auto slash = path.find_last_of("/\\");
    // For "maps.v2/model" only "model" is examined, so "v2/model" is not taken for an extension.
    std::string ext =
        kx::io::functions::Extension(slash == std::string::npos ? path : path.substr(slash + 1));
    // The parameter is unsigned char because tolower is undefined for negative values other than
    // EOF, which a plain char can hold for bytes of 0x80 and above.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

namespace {

bool IsHelp(const std::string& arg) {
    return arg == "--help" || arg == "-h";
}

// The first handler listing the extension wins; null tells RunInfo to consider an import.
const InfoHandler* FindInfoHandler(const std::string& ext) {
    for (const auto& handler : InfoHandlers()) {
        if (std::find(handler.extensions.begin(), handler.extensions.end(), ext) !=
            handler.extensions.end()) {
            return &handler;
        }
    }
    return nullptr;
}

// `text` with each `from` made `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    // An empty `from` would match at every position, so it ends the loop at once. The search
    // resumes after the inserted text, so a `to` that contains `from` is not replaced again: "a"
    // made "aa" turns "ab" into "aab".
    for (size_t at = text.find(from); !from.empty() && at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A file of another format is described as the model its import makes (a km3, or a kv1 for
// morph targets), under the file's own name; the import's folder goes before this returns.
int DescribeImported(const std::string& path, bool json, bool vertices, const EndSignals& signals) {
    // Lives until this function returns, so the imported model is still on disk while the handler
    // reads it.
    TemporaryFolder folder;
    std::error_code ec;
    const std::string model =
        ImportModel("info", std::filesystem::absolute(path, ec), folder, signals);
    // An empty path means the import failed. The output has not been redirected yet, so there is
    // nothing to restore.
    if (model.empty())
        return kFailed;
    std::ostringstream said;
    // The handler writes straight to std::cout, so its output is collected in `said` to have the
    // path rewritten. The original buffer must be put back before `said` is destroyed, or
    // std::cout would point at a dead buffer.
    std::streambuf* const shown = std::cout.rdbuf(said.rdbuf());
    // The handler is used without a null check, which requires the import to produce a model whose
    // extension is registered.
    const int result = FindInfoHandler(LowerExtension(model))->run(model, json, vertices);
    std::cout.rdbuf(shown);
    // In JSON the path appears escaped, so both names are escaped the same way before the
    // replacement and the surrounding quotes are cut off: a"b.fbx is handled as a\"b.fbx.
    const auto quoted = [json](const std::string& name) {
        const std::string text = json ? JsonString(name) : name;
        return json ? text.substr(1, text.size() - 2) : text;
    };
    std::cout << Replaced(said.str(), quoted(model), quoted(path));
    return result;
}

// Split from DescribeImported so that its TemporaryFolder is already destroyed when RaiseEnd is
// called.
int InfoImported(const std::string& path, bool json, bool vertices) {
    EndSignals signals;
    const int result = DescribeImported(path, json, vertices, signals);
    signals.RaiseEnd();
    return result;
}

// Options and the file may come in any order. A file name starting with '-' is taken for an
// option, so it has to be given as ./-name.
int RunInfo(const std::vector<std::string>& args) {
    std::string path;
    bool json = false, vertices = false;
    for (const auto& arg : args) {
        if (arg == "--json") {
            json = true;
        } else if (arg == "--vertices") {
            vertices = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return UsageError("info: unknown option " + arg);
        } else if (path.empty()) {
            path = arg;
        } else {
            return UsageError("info: more than one file given");
        }
    }
    if (path.empty())
        return UsageError("info: no file given");
    std::error_code ec;
    // With `ec` this does not throw: a path that does not exist counts as no directory and goes on
    // to the reader, which reports the cause.
    if (std::filesystem::is_directory(path, ec))
        return Fail("info: cannot describe " + path + ": it is a directory");
    const std::string ext = LowerExtension(path);
    // Handlers are tried before the import, so a format with its own reader is described directly.
    if (const InfoHandler* handler = FindInfoHandler(ext))
        return handler->run(path, json, vertices);
    if (NeedsImport(ext))
        return InfoImported(path, json, vertices);
    return Fail("info: cannot describe " + path + ": no reader for files of type '" + ext +
                "' (kv1, md2, km1, km2, km3, bmp, tga, png, jpg and jpeg are read, and any file "
                "'kxtool import' reads)");
}

const RegisterCommand kInfo(
    {"info", "kxtool info FILE [--json] [--vertices]",
     "describe a kv1, md2, km1, km2, km3 or image file",
     "Describes a model, motion or image file, read with the engine's own loaders: kv1, md2,\n"
     "km1, km2, km3, bmp, tga, png and jpg, picked by the file's extension. Any other file\n"
     "'kxtool import' reads (glTF, FBX, .x ...) is imported into a temporary folder, removed\n"
     "after, and described as the model the import makes (km3, or kv1 for morph targets).\n"
     "  --json      one JSON object: \"file\" and \"type\" (the extension), then the engine's\n"
     "              fields under their own names (motion types and model types by name)\n"
     "  --vertices  every frame's positions and normals too (kv1 and md2)\n"
     "A kv1 whose texture is missing is still described, with where the texture was looked\n"
     "for; it exits with 1 because the engine does not load it so.",
     RunInfo});

// Sorts pointers, which avoids copying the commands and leaves the registry alone. Its own order
// follows the initialisation of the source files and is not one to show users.
std::vector<const Command*> SortedCommands() {
    std::vector<const Command*> sorted;
    for (const auto& command : Commands()) sorted.push_back(&command);
    std::sort(sorted.begin(), sorted.end(),
              [](const Command* a, const Command* b) { return a->name < b->name; });
    return sorted;
}

const Command* FindCommand(const std::string& name) {
    for (const auto& command : Commands()) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}

void PrintOverview(std::ostream& out) {
    size_t width = 0;
    for (const auto& command : Commands()) width = std::max(width, command.name.size());
    out << "kxtool: inspect, convert and render kxengine models and images\n\n"
           "usage: kxtool COMMAND [ARGS...]\n\ncommands:\n";
    for (const Command* command : SortedCommands()) {
        // Pads each name to the longest one plus two: with a longest name of 7 characters, "help"
        // is followed by 5 spaces.
        out << "  " << command->name << std::string(width + 2 - command->name.size(), ' ')
            << command->summary << "\n";
    }
    out << "\n'kxtool COMMAND --help' or 'kxtool help COMMAND' describes one command;\n"
           "'kxtool --version' gives the version. Exit codes: 0 success, 1 a failed operation\n"
           "(its cause on one line of stderr), 2 bad usage.\n";
}

int PrintCommandHelp(const Command& command) {
    std::cout << "usage: " << command.usage << "\n\n" << command.help << "\n";
    return kOk;
}

int RunHelp(const std::vector<std::string>& args) {
    if (args.empty()) {
        PrintOverview(std::cout);
        return kOk;
    }
    if (args.size() > 1)
        return UsageError("help: name one command");
    const Command* command = FindCommand(args[0]);
    if (!command)
        return UsageError("help: unknown command '" + args[0] + "'");
    return PrintCommandHelp(*command);
}

const RegisterCommand kHelp(
    {"help", "kxtool help [COMMAND]", "list the commands, or describe one",
     "Without COMMAND, lists every command with one line each; with COMMAND, describes\n"
     "it as 'kxtool COMMAND --help' does.",
     RunHelp});

}  // namespace
}  // namespace kxtool

int main(int argc, char** argv) {
    using namespace kxtool;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        // A bare call is bad usage, so the overview goes to stderr with exit code 2; when asked
        // for with --help it goes to stdout with 0.
        PrintOverview(std::cerr);
        return kUsage;
    }
    if (IsHelp(args[0])) {
        PrintOverview(std::cout);
        return kOk;
    }
    if (args[0] == "--version") {
        std::cout << "kxtool " << kx_version() << "\n";
        return kOk;
    }
    const Command* command = FindCommand(args[0]);
    if (!command)
        return UsageError("unknown command '" + args[0] + "'");
    std::vector<std::string> rest(args.begin() + 1, args.end());
    // Checked before the command parses anything, so "info --bad --help" prints the help and not
    // an error about --bad.
    if (std::any_of(rest.begin(), rest.end(), IsHelp))
        return PrintCommandHelp(*command);
    return command->run(rest);
}
