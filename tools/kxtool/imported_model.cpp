#include "imported_model.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iostream>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include "command.h"

namespace kxtool {
namespace {

namespace fs = std::filesystem;

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};
volatile std::sig_atomic_t endSignal = 0;
volatile std::sig_atomic_t importChild = 0;  // the running import's process, or 0

void KeepEnd(int signal) {
    const int saved = errno;
    if (!endSignal)
        endSignal = signal;
#if defined(__unix__) || defined(__APPLE__)
    if (const pid_t child = importChild; child > 0)
        kill(child, SIGTERM);
#endif
    errno = saved;
}

// The files the engine reads itself, and those that are parts of a model, not a model.
constexpr const char* kEngineKinds[] = {"kv1", "md2", "km1", "km2", "km3",
                                        "bmp", "tga", "png", "jpg", "jpeg"};

}  // namespace

TemporaryFolder::~TemporaryFolder() {
    std::error_code ec;
    if (!path.empty())
        fs::remove_all(path, ec);
}

bool TemporaryFolder::Make(const std::string& command) {
    std::error_code ec;
    const fs::path pattern = fs::temp_directory_path(ec) / ("kxtool-" + command + "-XXXXXX");
#if defined(__unix__) || defined(__APPLE__)
    std::string made = pattern.string();
    if (ec || !mkdtemp(made.data()))
        return false;
    path = made;
    return true;
#else
    return false;
#endif
}

EndSignals::EndSignals() {
    for (int signal : kEndSignals) {
        struct sigaction now {};
        if (sigaction(signal, nullptr, &now) != 0 || now.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = KeepEnd;
        // Calls the signal interrupts go on; a frame loop's wait ends within a frame.
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        if (sigaction(signal, &action, nullptr) == 0)
            caught.push_back(signal);
    }
}

EndSignals::~EndSignals() {
    for (int signal : caught) std::signal(signal, SIG_DFL);
}

bool EndSignals::Came() {
    return endSignal != 0;
}

void EndSignals::Block(sigset_t& before) const {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : caught) sigaddset(&set, signal);
    sigprocmask(SIG_BLOCK, &set, &before);
}

void EndSignals::ResetInChild(const sigset_t& before) const {
    for (int signal : caught) std::signal(signal, SIG_DFL);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

void EndSignals::RaiseEnd() {
    const int signal = endSignal;
    if (!signal)
        return;
    std::cout.flush();
    std::cerr.flush();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);
}

bool NeedsImport(const std::string& kind) {
    return !kind.empty() && std::find(std::begin(kEngineKinds), std::end(kEngineKinds), kind) ==
                                std::end(kEngineKinds);
}

#if defined(__unix__) || defined(__APPLE__)
std::string ImportModel(const std::string& command, const fs::path& input, TemporaryFolder& folder,
                        const EndSignals& signals) {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec || self.empty() || !folder.Make(command)) {
        Fail(command + ": cannot make a folder to import " + input.string() + " into");
        return "";
    }
    // The model keeps its own name. The import makes its own folder inside this one, so that
    // whatever it leaves goes with this folder.
    const std::string name = input.stem().string();
    const fs::path out = folder.path / "model";
    std::cout.flush();
    // Until the child is known to KeepEnd, an ending signal waits.
    sigset_t before;
    signals.Block(before);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        signals.ResetInChild(before);
#if defined(__linux__)
        // The import ends with the command, and takes its own reader and files with it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
        if (getppid() != parent)
            _exit(127);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0)
            dup2(quiet, STDOUT_FILENO);
        const std::string in = input.string(), outDir = out.string();
        execl(self.c_str(), "kxtool", "import", in.c_str(), outDir.c_str(), "--name", name.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    importChild = child > 0 ? child : 0;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (child < 0) {
        Fail(command + ": cannot start the import of " + input.string());
        return "";
    }
    // A signal that came before the child was known ends it now.
    if (endSignal)
        kill(child, SIGTERM);
    int status = 0;
    pid_t done;
    while ((done = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    importChild = 0;
    if (done != child || endSignal || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "";
    // A scene animated by morph targets alone comes as a vertex model.
    const fs::path km3 = out / (name + ".km3"), kv1 = out / (name + ".kv1");
    return (fs::exists(km3, ec) || !fs::exists(kv1, ec) ? km3 : kv1).string();
}
#else
std::string ImportModel(const std::string& command, const fs::path& input, TemporaryFolder&,
                        const EndSignals&) {
    Fail(command + ": importing " + input.string() + " needs a POSIX system");
    return "";
}
#endif

}  // namespace kxtool
