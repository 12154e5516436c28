// Makes writes past n bytes of any file fail as on a full disk (EFBIG instead of a signal) while
// it lives.
#pragma once

#ifdef _WIN32

namespace kx::test {

// Windows has no limit on the size of a process's files: the Windows test run leaves out the
// tests that need one (cmake/mingw/left_out_tests.txt), and this stand-in only lets them build.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(unsigned long long) {}
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
};

}  // namespace kx::test

#else

#include <sys/resource.h>

#include <csignal>

namespace kx::test {

class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t n) : handler(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit lowered = saved;
        lowered.rlim_cur = n;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit saved{};
    void (*handler)(int);
};

}  // namespace kx::test

#endif
