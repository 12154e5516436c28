// kxtool import: an animated model of another format into km1 + km2 + km3, or a kv1.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/stat.h>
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
    std::string skin;          // an MD2's skin; empty: the one the engine finds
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
        } else if (arg == "--skin" && hasValue) {
            a.skin = args[++i];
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
    if (!a.skin.empty() && LowerExtension(a.input) != "md2")
        return "--skin gives an MD2's skin; " + a.input + " names its own textures";
    return "";
}

// A folder named as IN: the reader would only say it finds no format for it.
bool IsFolder(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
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

// Writes the import into `writeDir` and says what it wrote as it will be in OUT_DIR.
int Import(const ImportArgs& a, const std::string& writeDir) {
    kx::import::Character character;
    std::string error;
    if (!kx::import::ImportFile(a.input, writeDir, a.options, character, error))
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
// gives one line of cause, and nothing of the import reaches OUT_DIR (see Staging).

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

// What an import says on success, held back until its files are in OUT_DIR.
struct Shown {
    std::string out;
    std::string err;
};

// The files of an import are written into a folder of their own beside OUT_DIR (on its file
// system, so that a rename moves them) and moved in once all of them are whole: OUT_DIR holds a
// whole import or none of it, whether the reader fails, a limit ends it or the tool is ended
// while it writes. An import replaces its own files only; the other files of OUT_DIR stay.
class Staging {
  public:
    ~Staging() { Discard(); }

    // Makes the staging folder (and the folders above OUT_DIR that are missing); false with the
    // cause in `error`.
    bool Begin(const std::string& outDir, std::string& error);
    const std::string& Folder() const { return folder; }
    // Moves the staged files into OUT_DIR (made now when missing); false with the cause.
    bool Finish(std::string& error);
    // Removes the staging folder and the folders Begin made.
    void Discard();

  private:
    fs::path out;
    std::string folder;
    bool inside = false;         // staged in OUT_DIR itself (see Begin)
    std::vector<fs::path> made;  // folders made for the import, the deepest first

    bool MakeFolder(const fs::path& path, std::string& error);
    bool MakeTemporary(const fs::path& pattern);
    bool MoveEach(std::string& error);
};

// The folders of `path` that do not exist yet, the deepest first.
std::vector<fs::path> MissingFolders(const fs::path& path) {
    std::vector<fs::path> missing;
    std::error_code ec;
    for (fs::path p = path; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path())
            break;
    }
    return missing;
}

bool Staging::MakeFolder(const fs::path& path, std::string& error) {
    const std::vector<fs::path> missing = MissingFolders(path);
    std::error_code ec;
    fs::create_directories(path, ec);
    if (!fs::is_directory(path, ec)) {
        error = "cannot make the folder " + path.string();
        return false;
    }
    made.insert(made.begin(), missing.begin(), missing.end());
    return true;
}

bool Staging::MakeTemporary(const fs::path& pattern) {
    std::string name = pattern.string();
    if (!mkdtemp(name.data()))
        return false;
    folder = name;
    // A new OUT_DIR is this folder renamed: it gets a new folder's usual permissions, not the
    // private ones mkdtemp gives.
    const mode_t mask = umask(0);
    umask(mask);
    chmod(folder.c_str(), 0777 & ~mask);
    return true;
}

bool SameFileSystem(const fs::path& a, const std::string& b) {
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

bool Staging::Begin(const std::string& outDir, std::string& error) {
    out = fs::path(outDir).lexically_normal();
    if (!out.has_filename() || out.filename() == "." || out.filename() == "..") {
        std::error_code ec;
        out = fs::absolute(out, ec).lexically_normal();
        if (!out.has_filename() && out.has_parent_path() && out != out.root_path())
            out = out.parent_path();
    }
    std::error_code ec;
    if (fs::exists(out, ec) && !fs::is_directory(out, ec)) {
        error = "cannot make the folder " + outDir;
        return false;
    }
    const fs::path parent = out.has_parent_path() ? out.parent_path() : fs::path(".");
    if (out.has_filename() && MakeFolder(parent, error) &&
        MakeTemporary(parent / (out.filename().string() + ".kxtool-import-XXXXXX"))) {
        if (!fs::exists(out, ec) || SameFileSystem(out, folder))
            return true;
        fs::remove(folder, ec);
        folder.clear();
    }
    // Beside OUT_DIR is out of reach (a parent the user may not write, as for "." in a home
    // folder, or another file system under a mount point): the files are staged in OUT_DIR,
    // in a hidden folder of their own.
    error.clear();
    if (!MakeFolder(out, error))
        return false;
    inside = true;
    if (MakeTemporary(out / ".kxtool-import-XXXXXX"))
        return true;
    error = "cannot make a folder to import into in " + out.string();
    return false;
}

// The model's own file (the manifest or the vertex model) moves last: a reader that finds it
// finds the files it names.
bool MovesLast(const fs::path& name) {
    const std::string kind = LowerExtension(name.string());
    return kind == "km3" || kind == "kv1";
}

bool Staging::MoveEach(std::string& error) {
    std::vector<fs::path> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename());
    if (ec) {
        error = "cannot list " + folder + ": " + ec.message();
        return false;
    }
    std::stable_partition(names.begin(), names.end(),
                          [](const fs::path& name) { return !MovesLast(name); });
    // A folder in the way would stop the moves half-way; it is found before the first.
    for (const fs::path& name : names) {
        if (fs::is_directory(fs::symlink_status(out / name, ec))) {
            error = "cannot put " + name.string() + " into " + out.string() +
                    ": a folder of that name is there";
            return false;
        }
    }
    for (const fs::path& name : names) {
        if (std::rename((fs::path(folder) / name).c_str(), (out / name).c_str()) != 0) {
            error = "cannot move " + name.string() + " into " + out.string() + ": " +
                    std::strerror(errno);
            return false;
        }
    }
    return true;
}

bool Staging::Finish(std::string& error) {
    std::error_code ec;
    // Into a new OUT_DIR the staging folder moves whole, in one step.
    if (!inside && !fs::exists(out, ec) && std::rename(folder.c_str(), out.c_str()) == 0) {
        folder.clear();
        made.clear();
        return true;
    }
    if (!MoveEach(error))
        return false;
    made.clear();
    return true;
}

void Staging::Discard() {
    std::error_code ec;
    if (!folder.empty())
        fs::remove_all(folder, ec);
    folder.clear();
    for (const fs::path& path : made) fs::remove(path, ec);  // only when empty
    made.clear();
}

// Ctrl-C, kill and a closed terminal end the tool. While an import runs they are held back but
// while the tool waits for its reader, so that each comes where the tool can take back what the
// import began (end the reader, remove the staging folder); the signal is then raised again for
// the exit status to say how the tool ended. A signal the tool was started with ignored (nohup)
// stays ignored. SIGCHLD ends the wait when the reader ends.
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};
volatile std::sig_atomic_t caughtEnd = 0;

void KeepEnd(int signal) {
    if (!caughtEnd)
        caughtEnd = signal;
}

void WakeOnChild(int) {}

class HeldSignals {
  public:
    HeldSignals() {
        sigemptyset(&held);
        for (int signal : kEndSignals) {
            struct sigaction now {};
            if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler != SIG_IGN)
                Catch(signal, KeepEnd);
        }
        Catch(SIGCHLD, WakeOnChild);
        sigprocmask(SIG_BLOCK, &held, &before);
        waiting = before;
        for (int signal : caught) sigdelset(&waiting, signal);
    }
    ~HeldSignals() {
        Restore();
        sigprocmask(SIG_SETMASK, &before, nullptr);
    }

    // The signal mask to wait with: the held signals let through.
    const sigset_t* Waiting() const { return &waiting; }
    // Lets the held signals in for a moment; true when one that ends the tool has come.
    bool EndCame() const {
        sigset_t holding;
        sigprocmask(SIG_SETMASK, &waiting, &holding);
        sigprocmask(SIG_SETMASK, &holding, nullptr);
        return caughtEnd != 0;
    }
    // Ends the tool by the signal that came, as that signal would have ended it.
    [[noreturn]] void RaiseEnd() {
        const int signal = caughtEnd;
        std::cout.flush();
        std::cerr.flush();
        Restore();
        sigprocmask(SIG_SETMASK, &before, nullptr);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        sigprocmask(SIG_UNBLOCK, &only, nullptr);
        raise(signal);
        std::_Exit(128 + signal);
    }
    // In a child that runs on its own: every signal acts as it did before the hold.
    void ResetInChild() {
        Restore();
        sigprocmask(SIG_SETMASK, &before, nullptr);
    }

  private:
    sigset_t held{}, before{}, waiting{};
    std::vector<int> caught;
    std::vector<struct sigaction> previous;

    void Catch(int signal, void (*handler)(int)) {
        struct sigaction action {
        }, old{};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        if (sigaction(signal, &action, &old) != 0)
            return;
        caught.push_back(signal);
        previous.push_back(old);
        sigaddset(&held, signal);
    }
    void Restore() {
        for (size_t i = 0; i < caught.size(); ++i) sigaction(caught[i], &previous[i], nullptr);
    }
};

// Reads once from `fd` into `text`, keeping at most `most` bytes of it; what read() gave.
ssize_t ReadSome(int fd, std::string& text, size_t most) {
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0 && text.size() < most)
        text.append(buffer, std::min(size_t(n), most - text.size()));
    return n;
}

// Whether a pipe is still open after ReadSome gave `n`.
bool StillOpen(ssize_t n) {
    return n > 0 || (n < 0 && errno == EINTR);
}

// The rest of what an ended child wrote into a pipe.
void ReadToEnd(int fd, std::string& text, size_t most) {
    for (ssize_t n; (n = ReadSome(fd, text, most)) != 0;) {
        if (n < 0 && errno != EINTR)
            return;
    }
}

bool WriteAll(int fd, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// For the tests: a reader child that has written every file waits here until it is ended, so
// that a test can end the tool at the moment an import is written and not yet in OUT_DIR.
void HoldForTests() {
    if (std::getenv("KXTOOL_TEST_HOLD_WRITTEN_IMPORT"))
        for (;;) pause();
}

// The child reads and writes the import, then gives its exit code and its output (one byte, then
// the text) through `resultFd`.
[[noreturn]] void RunChild(const ImportArgs& a, const std::string& writeDir, HeldSignals& signals,
                           pid_t parent, int errorFd, int resultFd, int64_t maxMemoryMB) {
    signals.ResetInChild();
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
    std::ostringstream shown;
    std::cout.rdbuf(shown.rdbuf());
    const int code = Import(a, writeDir);
    std::cerr.flush();
    if (code == kOk)
        HoldForTests();
    if (!WriteAll(resultFd, char(code) + shown.str()))
        std::_Exit(kFailed);
    std::_Exit(code);
}

// How long the wait for the child may last: until the time limit, and a memory watch's tick;
// null for no end.
const timespec* WaitTime(double seconds, timespec& time) {
    if (!std::isfinite(seconds))
        return nullptr;
    seconds = std::max(0.0, seconds);
    time.tv_sec = time_t(seconds);
    time.tv_nsec = std::min(999999999L, long((seconds - double(time.tv_sec)) * 1e9));
    return &time;
}

int IsolatedImport(const ImportArgs& a, const std::string& writeDir, HeldSignals& signals,
                   Shown& shown) {
    const int64_t maxMemoryMB = a.maxMemoryMB < 0 ? DefaultMaxMemoryMB() : a.maxMemoryMB;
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
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) {
        for (int fd : {errorPipe[0], errorPipe[1], resultPipe[0], resultPipe[1]}) close(fd);
        return Fail("import: cannot start the importing process");
    }
    if (child == 0) {
        close(errorPipe[0]);
        close(resultPipe[0]);
        RunChild(a, writeDir, signals, parent, errorPipe[1], resultPipe[1], maxMemoryMB);
    }
    close(errorPipe[1]);
    close(resultPipe[1]);

    // Until the child ends: keep its output, and end it at a limit or with the tool. The wait
    // ends when the child does (SIGCHLD), at the time limit itself and at each tick of the
    // memory watch.
    constexpr double kMemoryTick = 0.02;
    std::string errors, reply, limit;
    int status = 0;
    bool ended = false, errorOpen = true, replyOpen = true;
    while (!ended) {
        fd_set ready;
        FD_ZERO(&ready);
        if (errorOpen)
            FD_SET(errorPipe[0], &ready);
        if (replyOpen)
            FD_SET(resultPipe[0], &ready);
        double wait = maxMemoryMB > 0 ? kMemoryTick : INFINITY;
        if (a.timeout > 0 && limit.empty()) {
            const double spent =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            wait = std::min(wait, a.timeout - spent);
        }
        timespec time{};
        const int top = std::max(errorPipe[0], resultPipe[0]) + 1;
        const int n =
            pselect(top, &ready, nullptr, nullptr, WaitTime(wait, time), signals.Waiting());
        if (caughtEnd) {
            kill(child, SIGKILL);
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            close(errorPipe[0]);
            close(resultPipe[0]);
            return kFailed;
        }
        if (n > 0 && errorOpen && FD_ISSET(errorPipe[0], &ready))
            errorOpen = StillOpen(ReadSome(errorPipe[0], errors, 65536));
        if (n > 0 && replyOpen && FD_ISSET(resultPipe[0], &ready))
            replyOpen = StillOpen(ReadSome(resultPipe[0], reply, SIZE_MAX));
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            ended = true;
        } else if (done < 0 && errno != EINTR) {
            close(errorPipe[0]);
            close(resultPipe[0]);
            return Fail("import: lost the importing process of " + a.input);
        }
        if (!limit.empty())
            continue;
        // A reader that ended after the time limit took longer than it, even when this loop
        // saw it end before it saw the limit pass (a busy machine can delay the loop).
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (a.timeout > 0 && seconds >= a.timeout) {
            std::ostringstream text;
            text << "the reader took longer than the time limit of " << a.timeout
                 << " s (--timeout S raises it, 0 for none)";
            limit = text.str();
        } else if (!ended && maxMemoryMB > 0 && ResidentMB(child) > maxMemoryMB) {
            limit = MemoryLimitCause("used", maxMemoryMB);
        }
        if (!limit.empty() && !ended)
            kill(child, SIGKILL);
    }
    ReadToEnd(errorPipe[0], errors, 65536);
    ReadToEnd(resultPipe[0], reply, SIZE_MAX);
    close(errorPipe[0]);
    close(resultPipe[0]);

    const bool gaveResult = !reply.empty();
    const int result = gaveResult ? static_cast<unsigned char>(reply[0]) : -1;
    if (gaveResult && limit.empty() && WIFEXITED(status) && WEXITSTATUS(status) == result) {
        shown.out = reply.substr(1);
        if (!errors.empty())
            shown.err = OneLine(errors) + "\n";
        return result;
    }
    if (limit.empty() && WIFEXITED(status) && WEXITSTATUS(status) == kChildOutOfMemory &&
        maxMemoryMB > 0) {
        limit = MemoryLimitCause("needed", maxMemoryMB);
    }
    if (!limit.empty())
        return Fail("import: cannot read " + a.input + ": " + limit);
    return Fail("import: cannot read " + a.input +
                ": the reader crashed on it; the file is damaged or not supported");
}

// std::cout and std::cerr into strings while it lives.
class CapturedOutput {
  public:
    std::ostringstream out, err;
    CapturedOutput() : oldOut(std::cout.rdbuf(out.rdbuf())), oldErr(std::cerr.rdbuf(err.rdbuf())) {}
    ~CapturedOutput() {
        std::cout.rdbuf(oldOut);
        std::cerr.rdbuf(oldErr);
    }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

  private:
    std::streambuf* oldOut;
    std::streambuf* oldErr;
};

// `text` with each path into `from` made a path into `to`.
std::string Relocated(std::string text, const std::string& from, const std::string& to) {
    const std::string prefix = (fs::path(from) / "").string();
    const std::string replacement = (fs::path(to) / "").string();
    for (size_t at = text.find(prefix); at != std::string::npos;
         at = text.find(prefix, at + replacement.size()))
        text.replace(at, prefix.size(), replacement);
    return text;
}

// An MD2 goes through the engine's own conversion, as `kxtool convert` does it: every frame,
// the motions and the skin, written as OUT_DIR/NAME.kv1 beside its NAME.bmp.
int ImportMd2(const ImportArgs& a, const std::string& writeDir, HeldSignals&, Shown& shown) {
    const std::string name =
        a.options.name.empty() ? fs::path(a.input).stem().string() : a.options.name;
    const std::string kv1 = (fs::path(writeDir) / (name + ".kv1")).string();
    for (const Command& command : Commands()) {
        if (command.name != "convert")
            continue;
        int code = kFailed;
        {
            CapturedOutput said;
            std::vector<std::string> convert = {a.input, kv1};
            if (!a.skin.empty())
                convert.insert(convert.end(), {"--skin", a.skin});
            code = command.run(convert);
            shown.out = Relocated(said.out.str(), writeDir, a.outDir);
            shown.err = Relocated(said.err.str(), writeDir, a.outDir);
        }
        if (code != kOk) {
            std::cerr << shown.err;
            shown.err.clear();
        }
        return code;
    }
    return Fail("import: no MD2 conversion in this build");
}

using ImportInto = int (*)(const ImportArgs&, const std::string& writeDir, HeldSignals&, Shown&);

// Runs `import` into a staging folder and moves what it wrote into OUT_DIR when it succeeds;
// what the import says is shown once its files are there.
int Staged(const ImportArgs& a, ImportInto import) {
    HeldSignals signals;
    Staging staging;
    std::string error;
    if (!staging.Begin(a.outDir, error))
        return Fail("import: " + error);
    Shown shown;
    int code = import(a, staging.Folder(), signals, shown);
    if (signals.EndCame()) {
        staging.Discard();
        signals.RaiseEnd();
    }
    if (code == kOk && !staging.Finish(error))
        code = Fail("import: " + error);
    if (code == kOk)
        std::cout << shown.out;
    std::cerr << shown.err;
    staging.Discard();
    // A signal that came while the files moved ends the tool once they are all in.
    if (signals.EndCame())
        signals.RaiseEnd();
    return code;
}

int RunImport(const std::vector<std::string>& args) {
    ImportArgs a;
    const std::string problem = Parse(args, a);
    if (!problem.empty())
        return UsageError("import: " + problem);
    if (IsFolder(a.input))
        return Fail("import: cannot read " + a.input + ": it is a directory");
    return Staged(a, LowerExtension(a.input) == "md2" ? ImportMd2 : IsolatedImport);
}
#else
int RunImport(const std::vector<std::string>& args) {
    ImportArgs a;
    const std::string problem = Parse(args, a);
    if (!problem.empty())
        return UsageError("import: " + problem);
    if (IsFolder(a.input))
        return Fail("import: cannot read " + a.input + ": it is a directory");
    return Import(a, a.outDir);
}
#endif

const RegisterCommand kImport(
    {"import",
     "kxtool import IN OUT_DIR [--name NAME] [--fps N] [--skin IMAGE] [--json] [--timeout S] "
     "[--max-memory MB]",
     "convert a glTF, FBX, COLLADA, .x ... model into km1 + km2 + km3 (morphs: kv1)",
     "Reads a model assimp reads (glTF, FBX, COLLADA, .x, SMD, MD5 ...) and writes into\n"
     "OUT_DIR: for a skinned or node-animated scene, NAME.km1 with every node's use of every\n"
     "mesh, one km2 per animation (<animation>.km2 when every animation's name is distinct, a\n"
     "file name and no other model's file there, else NAME_<animation>.km2), the textures, and\n"
     "NAME.km3 naming them relative to OUT_DIR (vertices keep up to four joint weights; Z-up\n"
     "sources are turned y-up); for a scene animated by morph targets and no joints, the\n"
     "vertex model NAME.kv1 with one motion per animation, and its texture NAME.bmp. An MD2 file\n"
     "goes through the engine's own conversion, as `convert` does: NAME.kv1 with every frame,\n"
     "its motions and its skin (the one the engine finds, or --skin IMAGE; without one the\n"
     "import fails and writes nothing). Prints what it wrote, what it did\n"
     "(the turn, the mesh instances, the motion names), then each loss as one 'approximated:'\n"
     "or 'left out:' line. Nothing reaches OUT_DIR before every file is whole: the import is\n"
     "written into a folder beside OUT_DIR and moved in, replacing files of its own names only.\n"
     "  --name   base of the file names (default: IN's name without extension)\n"
     "  --fps    keys per second where the source's own keys cannot be kept (default 30)\n"
     "  --json   the same as one JSON line: {\"file\", \"wrote\", \"notes\", \"losses\"}:\n"
     "           \"wrote\" has an entry per file, its 'wrote' line: the path in OUT_DIR\n"
     "           and, for a model or motion, what it holds in brackets\n"
     "           (\"OUT/NAME.km1 (10 vertices, ...)\"); \"losses\" is [{\"kind\", \"text\"}],\n"
     "           kind \"approximated\" or \"left out\"\n"
     "  --timeout S      seconds the reader may take (default 60, 0 for no limit)\n"
     "  --max-memory MB  memory the reader may use (default a quarter of the RAM, 0 for none)",
     RunImport});

}  // namespace
}  // namespace kxtool
