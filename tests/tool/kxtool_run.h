// Runs the kxtool this build made, with its output and exit code.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <string>

namespace kx::test {

struct ToolRun {
    int exitCode = -1;
    std::string output;  // stdout and stderr
};

// `environment` goes before the command, as the shell takes it ("TMPDIR=/x LANG=C").
inline ToolRun Kxtool(const std::string& arguments, const std::string& environment = "") {
    ToolRun run;
    const std::string command =
        environment + " " + std::string(KX_KXTOOL) + " " + arguments + " 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return run;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe.get())) run.output += buffer;
    const int status = pclose(pipe.release());
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace kx::test
