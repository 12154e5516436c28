// kxtool import: a skinned, animated model of another format into km1 + km2 + km3.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "command.h"
#include "import/importer.h"

namespace kxtool {
namespace {

namespace fs = std::filesystem;

struct ImportArgs {
    std::string input;
    std::string outDir;
    kx::import::ImportOptions options;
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
        if (arg == "--name" && hasValue) {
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

int RunImport(const std::vector<std::string>& args) {
    ImportArgs a;
    const std::string problem = Parse(args, a);
    if (!problem.empty())
        return UsageError("import: " + problem);
    kx::import::Character character;
    std::string error;
    if (!kx::import::ImportFile(a.input, a.outDir, a.options, character, error))
        return Fail("import: " + error);
    for (const std::string& line : character.summary)
        std::cout << "wrote " << (fs::path(a.outDir) / line).string() << "\n";
    for (const std::string& note : character.notes) std::cout << "approximated: " << note << "\n";
    return kOk;
}

const RegisterCommand kImport(
    {"import", "kxtool import IN OUT_DIR [--name NAME] [--fps N]",
     "convert a skinned, animated model (glTF, FBX, COLLADA, .x, ...) into km1 + km2 + km3",
     "Reads a skinned, animated model assimp reads (glTF, FBX, COLLADA, .x, SMD, MD5 ...) and\n"
     "writes into OUT_DIR: NAME.km1 with every mesh, NAME_<animation>.km2 per animation, the\n"
     "textures, and NAME.km3 naming them relative to OUT_DIR. Skinning is rigid: each vertex\n"
     "follows its heaviest joint. Prints what it wrote and what it had to approximate.\n"
     "  --name   base of the file names (default: IN's name without extension)\n"
     "  --fps    keys per second where the source's own keys cannot be kept (default 30)",
     RunImport});

}  // namespace
}  // namespace kxtool
