// SPDX-License-Identifier: Apache-2.0
#pragma once
// Runs a shell command line and keeps what it printed, for the tests that
// drive the real executable. Add " 2>&1" to the line to keep stderr too.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace qv::testing {

struct CommandOutput {
    int status = -1;  // exit status, -1 when it did not exit normally
    std::string out;
};

inline CommandOutput runCommandLine(const std::string& commandLine) {
    CommandOutput r;
    FILE* pipe = ::popen(commandLine.c_str(), "r");
    if (pipe == nullptr) {
        return r;
    }
    std::array<char, 4096> buffer{};
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
        r.out.append(buffer.data(), n);
    }
    const int raw = ::pclose(pipe);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

}  // namespace qv::testing
