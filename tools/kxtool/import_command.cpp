// kxtool import: an animated model of another format into km1 + km2 + km3, or a kv1.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "command.h"
#include "import/importer.h"
#include "output.h"

namespace kxtool {
namespace {

namespace fs = std::filesystem;

struct ImportArgs {
    std::string input;
    std::string outDir;
    kx::import::ImportOptions options;
    bool json = false;
};

bool ParseFps(const std::string& text, double& fps) {
    char* end = nullptr;
    fps = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && std::isfinite(fps) && fps > 0 && fps <= 1000;
}

// Empty on success, else what is wrong with the command line.
std::string Parse(const std::vector<std::string>& args, ImportArgs& a) {
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--json") {
            a.json = true;
        } else if (arg == "--name" && hasValue) {
            a.options.name = args[++i];
        } else if (arg == "--fps" && hasValue) {
            if (!ParseFps(args[++i], a.options.fps))
                return "--fps needs a positive number up to 1000, not '" + args[i] + "'";
        } else if (arg.rfind("--", 0) == 0) {
            return "unknown or incomplete option '" + arg + "'";
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2)
        return "import needs IN and OUT_DIR";
    a.input = positional[0];
    a.outDir = positional[1];
    if (a.options.name.find_first_of("/\\") != std::string::npos)
        return "--name is a file name, not a path";
    return "";
}

// One line for tools: what was written and each loss with its kind, in the printed order.
void PrintJson(const ImportArgs& a, const kx::import::Character& character) {
    std::vector<std::string> written, losses;
    for (const std::string& line : character.summary)
        written.push_back(JsonString((fs::path(a.outDir) / line).string()));
    for (const auto& entry : character.report.entries)
        losses.push_back(JsonObject()
                             .Text("kind", kx::import::Label(entry.kind))
                             .Text("text", entry.text)
                             .Json());
    std::cout << JsonObject()
                     .Text("file", a.input)
                     .Add("wrote", JsonArray(written))
                     .Add("losses", JsonArray(losses))
                     .Json()
              << "\n";
}

int Import(const ImportArgs& a) {
    kx::import::Character character;
    std::string error;
    if (!kx::import::ImportFile(a.input, a.outDir, a.options, character, error))
        return Fail("import: " + error);
    if (a.json) {
        PrintJson(a, character);
        return kOk;
    }
    for (const std::string& line : character.summary)
        std::cout << "wrote " << (fs::path(a.outDir) / line).string() << "\n";
    for (const auto& entry : character.report.entries) std::cout << Line(entry) << "\n";
    return kOk;
}

#if defined(__unix__) || defined(__APPLE__)
// Some of assimp's readers crash on a damaged file (its MD5 reader on a cut one, for one), so
// the import runs in a child process: a reader that crashes fails the import instead of the
// tool. The crash comes while the file is read, before anything is written.
int IsolatedImport(const ImportArgs& a) {
    std::cout.flush();
    const pid_t child = fork();
    if (child < 0)
        return Import(a);
    if (child == 0) {
        const int code = Import(a);
        std::cout.flush();
        std::_Exit(code);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return Fail("import: lost the importing process of " + a.input);
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return Fail("import: cannot read " + a.input + ": the reader crashed on it (signal " +
                std::to_string(WTERMSIG(status)) + "); the file is damaged or not supported");
}
#else
int IsolatedImport(const ImportArgs& a) {
    return Import(a);
}
#endif

int RunImport(const std::vector<std::string>& args) {
    ImportArgs a;
    const std::string problem = Parse(args, a);
    if (!problem.empty())
        return UsageError("import: " + problem);
    return IsolatedImport(a);
}

const RegisterCommand kImport(
    {"import", "kxtool import IN OUT_DIR [--name NAME] [--fps N] [--json]",
     "convert a glTF, FBX, COLLADA, .x ... model into km1 + km2 + km3 (morphs: kv1)",
     "Reads a model assimp reads (glTF, FBX, COLLADA, .x, SMD, MD5 ...) and writes into\n"
     "OUT_DIR: for a skinned or node-animated scene, NAME.km1 with every mesh, one\n"
     "NAME_<animation>.km2 per animation, the textures, and NAME.km3 naming them relative to\n"
     "OUT_DIR (vertices keep up to four joint weights); for a scene animated by morph targets\n"
     "and no joints, the vertex model NAME.kv1 with one motion per animation, and its texture\n"
     "NAME.bmp. Prints what it wrote, then each loss as one 'approximated:' or 'left out:' line.\n"
     "  --name   base of the file names (default: IN's name without extension)\n"
     "  --fps    keys per second where the source's own keys cannot be kept (default 30)\n"
     "  --json   the same as one JSON line: {\"file\", \"wrote\": [paths], \"losses\":\n"
     "           [{\"kind\", \"text\"}]}, kind \"approximated\" or \"left out\"",
     RunImport});

}  // namespace
}  // namespace kxtool
