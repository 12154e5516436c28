// kxtool import: an animated model of another format into km1 + km2 + km3, or a kv1.
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>

#if defined(__unix__) || defined(__APPLE__)
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <sys/prctl.h>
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
    double timeout = 60.0;     // seconds the reading child may take; 0: no limit
    int64_t maxMemoryMB = -1;  // MB the child may use; 0: no limit, -1: a quarter of the RAM
};

// A quarter of the machine's memory, in MB; 0 (no limit) when the machine does not say.
int64_t DefaultMaxMemoryMB() {
#if defined(_SC_PHYS_PAGES) && defined(_SC_PAGESIZE)
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        return std::max<int64_t>(1, int64_t(pages) / 4 * pageSize >> 20);
#endif
    return 0;
}

bool ParseLimit(const std::string& text, double most, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && std::isfinite(value) && value >= 0 && value <= most;
}

bool ParseFps(const std::string& text, double& fps) {
    return ParseLimit(text, 1000, fps) && fps > 0;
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
        } else if (arg == "--timeout" && hasValue) {
            if (!ParseLimit(args[++i], 1e6, a.timeout))
                return "--timeout needs seconds from 0 (no limit) to 1000000, not '" + args[i] +
                       "'";
        } else if (arg == "--max-memory" && hasValue) {
            double mb = 0;
            if (!ParseLimit(args[++i], 1 << 30, mb) || mb != std::floor(mb))
                return "--max-memory needs whole MB from 0 (no limit) up, not '" + args[i] + "'";
            a.maxMemoryMB = int64_t(mb);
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
    std::vector<std::string> written, notes, losses;
    for (const std::string& line : character.summary)
        written.push_back(JsonString((fs::path(a.outDir) / line).string()));
    for (const std::string& line : character.notes) notes.push_back(JsonString(line));
    for (const auto& entry : character.report.entries)
        losses.push_back(JsonObject()
                             .Text("kind", kx::import::Label(entry.kind))
                             .Text("text", entry.text)
                             .Json());
    std::cout << JsonObject()
                     .Text("file", a.input)
                     .Add("wrote", JsonArray(written))
                     .Add("notes", JsonArray(notes))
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
    for (const std::string& line : character.notes) std::cout << line << "\n";
    for (const auto& entry : character.report.entries) std::cout << Line(entry) << "\n";
    return kOk;
}

#if defined(__unix__) || defined(__APPLE__)
// Some of assimp's readers crash on a damaged file (its MD5 reader on a cut one, for one), spin
// forever or take gigabytes on one, so the import runs in a child process with a time and a
// memory limit: whatever the reader does fails the import instead of the tool. The child dies
// with the tool; its error output reaches the tool's only when the child ends by itself with its
// result, cut to one line. Any other end (a signal, a sanitizer's report and status, a limit)
// gives one line of cause, and the files the child began are removed.

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

constexpr size_t kMaxCauseBytes = 400;
constexpr int kChildOutOfMemory = 125;  // the child's status when an allocation failed

// The child's error output as one line of at most kMaxCauseBytes bytes: control characters
// become spaces and a cut ends on a whole UTF-8 character.
std::string OneLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    }
    if (text.size() <= kMaxCauseBytes)
        return text;
    size_t cut = kMaxCauseBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut) + " [...]";
}

std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.insert(it->path().filename().string());
    return names;
}

// Removes what appeared in the folder since `before` was taken, and the folder if it is new
// and then empty.
void RemoveNewEntries(const std::string& folder, bool existed,
                      const std::set<std::string>& before) {
    std::error_code ec;
    for (const std::string& name : Entries(folder)) {
        if (!before.count(name))
            fs::remove_all(fs::path(folder) / name, ec);
    }
    if (!existed)
        fs::remove(folder, ec);  // only when empty
}

// Field `field` of /proc/PROCESS/statm in pages: 0 the address space, 1 the resident memory;
// -1 when it cannot be read.
long long StatmPages(const std::string& process, int field) {
    FILE* statm = std::fopen(("/proc/" + process + "/statm").c_str(), "r");
    if (!statm)
        return -1;
    long long pages[2] = {-1, -1};
    const int got = std::fscanf(statm, "%lld %lld", &pages[0], &pages[1]);
    std::fclose(statm);
    return got > field ? pages[field] : -1;
}

// Resident memory of the process, in MB; -1 when it cannot be read.
int64_t ResidentMB(pid_t pid) {
    const long long pages = StatmPages(std::to_string(pid), 1);
    return pages < 0 ? -1 : pages * sysconf(_SC_PAGESIZE) >> 20;
}

// Address space of this process, in bytes (0 when unknown).
int64_t AddressSpace() {
    const long long pages = StatmPages("self", 0);
    return pages < 0 ? 0 : pages * sysconf(_SC_PAGESIZE);
}

// The cause of an import ended by the memory limit; `how` is "used" (seen by the tool) or
// "needed" (an allocation the limit refused).
std::string MemoryLimitCause(const char* how, int64_t maxMemoryMB) {
    return std::string("the reader ") + how + " more than the memory limit of " +
           std::to_string(maxMemoryMB) + " MB (--max-memory MB raises it, 0 for none)";
}

// Reads once from the child's error output into `errors`, keeping at most 64 KiB of it; what
// read() gave.
ssize_t ReadErrors(int fd, std::string& errors) {
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0 && errors.size() < 65536)
        errors.append(buffer, size_t(n));
    return n;
}

[[noreturn]] void RunChild(const ImportArgs& a, pid_t parent, int errorFd, int resultFd,
                           int64_t maxMemoryMB) {
#if defined(__linux__)
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    // The tool may have ended before the line above took effect.
    if (getppid() != parent)
        std::_Exit(kFailed);
    // Under AddressSanitizer a refused mapping ends the process with the sanitizer's own report,
    // which would read as a crash; there the tool's watch of the resident memory is the limit.
    if (maxMemoryMB > 0 && !kAddressSanitizer) {
        // On top of what the process holds already (its libraries, its reservations).
        const rlim_t limit = rlim_t(AddressSpace()) + (rlim_t(maxMemoryMB) << 20);
        const struct rlimit rl = {limit, limit};
        setrlimit(RLIMIT_AS, &rl);
        std::set_new_handler([] { std::_Exit(kChildOutOfMemory); });
    }
    dup2(errorFd, STDERR_FILENO);
    close(errorFd);
    const int code = Import(a);
    std::cout.flush();
    std::cerr.flush();
    const unsigned char result = static_cast<unsigned char>(code);
    if (write(resultFd, &result, 1) != 1)
        std::_Exit(kFailed);
    std::_Exit(code);
}

int IsolatedImport(const ImportArgs& a) {
    const int64_t maxMemoryMB = a.maxMemoryMB < 0 ? DefaultMaxMemoryMB() : a.maxMemoryMB;
    const bool existed = fs::is_directory(a.outDir);
    const std::set<std::string> before = Entries(a.outDir);
    int errorPipe[2], resultPipe[2];
    if (pipe(errorPipe) != 0)
        return Fail("import: cannot start the importing process: no pipe");
    if (pipe(resultPipe) != 0) {
        close(errorPipe[0]);
        close(errorPipe[1]);
        return Fail("import: cannot start the importing process: no pipe");
    }
    std::cout.flush();
    std::cerr.flush();
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        for (int fd : {errorPipe[0], errorPipe[1], resultPipe[0], resultPipe[1]}) close(fd);
        return Fail("import: cannot start the importing process");
    }
    if (child == 0) {
        close(errorPipe[0]);
        close(resultPipe[0]);
        RunChild(a, parent, errorPipe[1], resultPipe[1], maxMemoryMB);
    }
    close(errorPipe[1]);
    close(resultPipe[1]);

    // Until the child ends: keep its error output, and end it at a limit.
    const auto start = std::chrono::steady_clock::now();
    std::string errors, limit;
    int status = 0;
    bool ended = false, errorOpen = true;
    while (!ended) {
        struct pollfd fd = {errorOpen ? errorPipe[0] : -1, POLLIN, 0};
        if (poll(&fd, 1, 20) > 0) {
            const ssize_t n = ReadErrors(errorPipe[0], errors);
            errorOpen = n > 0 || (n < 0 && errno == EINTR);
        }
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            ended = true;
        } else if (done < 0 && errno != EINTR) {
            close(errorPipe[0]);
            close(resultPipe[0]);
            return Fail("import: lost the importing process of " + a.input);
        }
        if (ended || !limit.empty())
            continue;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (a.timeout > 0 && seconds >= a.timeout) {
            std::ostringstream text;
            text << "the reader took longer than the time limit of " << a.timeout
                 << " s (--timeout S raises it, 0 for none)";
            limit = text.str();
        } else if (maxMemoryMB > 0 && ResidentMB(child) > maxMemoryMB) {
            limit = MemoryLimitCause("used", maxMemoryMB);
        }
        if (!limit.empty())
            kill(child, SIGKILL);
    }
    while (ReadErrors(errorPipe[0], errors) > 0) {
    }
    unsigned char result = 0;
    const bool gaveResult = read(resultPipe[0], &result, 1) == 1;
    close(errorPipe[0]);
    close(resultPipe[0]);

    if (gaveResult && limit.empty() && WIFEXITED(status) && WEXITSTATUS(status) == result) {
        if (!errors.empty())
            std::cerr << OneLine(errors) << std::endl;
        return WEXITSTATUS(status);
    }
    RemoveNewEntries(a.outDir, existed, before);
    if (limit.empty() && WIFEXITED(status) && WEXITSTATUS(status) == kChildOutOfMemory &&
        maxMemoryMB > 0) {
        limit = MemoryLimitCause("needed", maxMemoryMB);
    }
    if (!limit.empty())
        return Fail("import: cannot read " + a.input + ": " + limit);
    return Fail("import: cannot read " + a.input +
                ": the reader crashed on it; the file is damaged or not supported");
}
#else
int IsolatedImport(const ImportArgs& a) {
    return Import(a);
}
#endif

// An MD2 goes through the engine's own conversion, as `kxtool convert` does it: every frame,
// the motions and the skin, written as OUT_DIR/NAME.kv1 beside its NAME.bmp.
int ImportMd2(const ImportArgs& a) {
    const std::string name =
        a.options.name.empty() ? std::filesystem::path(a.input).stem().string() : a.options.name;
    const std::string kv1 = (std::filesystem::path(a.outDir) / (name + ".kv1")).string();
    for (const Command& command : Commands()) {
        if (command.name == "convert")
            return command.run({a.input, kv1});
    }
    return Fail("import: no MD2 conversion in this build");
}

int RunImport(const std::vector<std::string>& args) {
    ImportArgs a;
    const std::string problem = Parse(args, a);
    if (!problem.empty())
        return UsageError("import: " + problem);
    if (LowerExtension(a.input) == "md2")
        return ImportMd2(a);
    return IsolatedImport(a);
}

const RegisterCommand kImport(
    {"import", "kxtool import IN OUT_DIR [--name NAME] [--fps N] [--json] [--timeout S] [--max-memory MB]",
     "convert a glTF, FBX, COLLADA, .x ... model into km1 + km2 + km3 (morphs: kv1)",
     "Reads a model assimp reads (glTF, FBX, COLLADA, .x, SMD, MD5 ...) and writes into\n"
     "OUT_DIR: for a skinned or node-animated scene, NAME.km1 with every node's use of every\n"
     "mesh, one km2 per animation (<animation>.km2 when every animation's name is distinct, a\n"
     "file name and no other model's file there, else NAME_<animation>.km2), the textures, and\n"
     "NAME.km3 naming them relative to OUT_DIR (vertices keep up to four joint weights; Z-up\n"
     "sources are turned y-up); for a scene animated by morph targets and no joints, the\n"
     "vertex model NAME.kv1 with one motion per animation, and its texture NAME.bmp. An MD2 file\n"
     "goes through the engine's own conversion, as `convert` does: NAME.kv1 with every frame,\n"
     "its motions and its skin. Prints what it wrote, what it did\n"
     "(the turn, the mesh instances, the motion names), then each loss as one 'approximated:'\n"
     "or 'left out:' line.\n"
     "  --name   base of the file names (default: IN's name without extension)\n"
     "  --fps    keys per second where the source's own keys cannot be kept (default 30)\n"
     "  --json   the same as one JSON line: {\"file\", \"wrote\": [paths], \"notes\", \"losses\":\n"
     "           [{\"kind\", \"text\"}]}, kind \"approximated\" or \"left out\"\n"
     "  --timeout S      seconds the reader may take (default 60, 0 for no limit)\n"
     "  --max-memory MB  memory the reader may use (default a quarter of the RAM, 0 for none)",
     RunImport});

}  // namespace
}  // namespace kxtool
