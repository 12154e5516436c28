#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>

#include "command.h"
#include "facade/kx_api.h"
#include "foundation/last_error.h"

namespace kxtool {

std::vector<Command>& Commands() {
    static std::vector<Command> commands;
    return commands;
}

std::vector<InfoHandler>& InfoHandlers() {
    static std::vector<InfoHandler> handlers;
    return handlers;
}

int Fail(const std::string& message) {
    std::cerr << "kxtool: " << message << "\n";
    return kFailed;
}

std::string WithCause(const std::string& message) {
    const char* cause = kx::io::LastError();
    return cause[0] == '\0' ? message : message + ": " + cause;
}

int FailWithCause(const std::string& message) {
    return Fail(WithCause(message));
}

int UsageError(const std::string& message) {
    std::cerr << "kxtool: " << message << " (see --help)\n";
    return kUsage;
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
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
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string LowerExtension(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

namespace {

bool IsHelp(const std::string& arg) {
    return arg == "--help" || arg == "-h";
}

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
    const std::string ext = LowerExtension(path);
    for (const auto& handler : InfoHandlers()) {
        if (std::find(handler.extensions.begin(), handler.extensions.end(), ext) !=
            handler.extensions.end()) {
            return handler.run(path, json, vertices);
        }
    }
    return Fail("info: no reader for files of type '" + ext + "': " + path);
}

const RegisterCommand kInfo({"info", "kxtool info FILE [--json] [--vertices]",
                             "Summary of a model or image file, read with the engine's loaders.",
                             RunInfo});

void PrintOverview() {
    std::cout << "kxtool: inspect, convert and render kxengine models and images\n\ncommands:\n";
    for (const auto& command : Commands()) std::cout << "  " << command.usage << "\n";
    std::cout << "\n'kxtool COMMAND --help' describes one command; 'kxtool --version' gives the "
                 "version.\n";
}

}  // namespace
}  // namespace kxtool

int main(int argc, char** argv) {
    using namespace kxtool;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        PrintOverview();
        return kUsage;
    }
    if (IsHelp(args[0])) {
        PrintOverview();
        return kOk;
    }
    if (args[0] == "--version") {
        std::cout << "kxtool " << kx_version() << "\n";
        return kOk;
    }
    for (const auto& command : Commands()) {
        if (command.name != args[0])
            continue;
        std::vector<std::string> rest(args.begin() + 1, args.end());
        if (std::any_of(rest.begin(), rest.end(), IsHelp)) {
            std::cout << "usage: " << command.usage << "\n\n" << command.help << "\n";
            return kOk;
        }
        return command.run(rest);
    }
    return UsageError("unknown command '" + args[0] + "'");
}
