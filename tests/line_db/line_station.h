// SPDX-License-Identifier: Apache-2.0
#pragma once
// A station folder on the line, run as an operator script runs it: the real
// executable, headless, on the built-in simulated station.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/command_output.h"

extern char** environ;

namespace qv::linedb::testing {

struct StationOutput : qv::testing::CommandOutput {
    bool has(const std::string& needle) const { return out.find(needle) != std::string::npos; }
};

class LineStation {
  public:
    // `service`: the pg_service.conf entry named in Other.ini.
    LineStation(const std::filesystem::path& dir, const std::string& name,
                const std::string& service = "line")
        : dir_(dir / name) {
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "Profile");
        std::filesystem::create_directories(dir_ / "QC Profile");
        write("Other.ini",
              "[Control]\r\nInterface=0\r\n[LastUsed]\r\nUserProfile=Chip\r\n"
              "[GUI]\r\nMP=1\r\nSATA=0\r\n[Database]\r\nService=" +
                  service + "\r\nStation=" + name + "\r\n");
        // The same profile on every station: a setting-only update with an
        // increasing decimal serial, verified, one result table a day.
        write("Profile/Chip.ini",
              "[Setting]\r\nVID=1D6B\r\nPID=0250\r\nReversion=1.00\r\nProduct_String=T\r\n"
              "[GUI]\r\nSetup=0\r\nSN=3\r\nSPIsize=2\r\nLogFile=0\r\nUSB_Type=1\r\n"
              "Log_Format=2\r\nDriver_Power=0\r\nChipOperation=1\r\nVerifyChip=1\r\n"
              "VerifyChip_VID=1\r\nVerifyChip_PID=1\r\nVerifyChip_SN=1\r\nVerifyChip_SET=1\r\n"
              "SN_RANGE=100000\r\nBarcode_String_Check=0099\r\n");
    }

    const std::filesystem::path& dir() const { return dir_; }

    void write(const std::string& name, const std::string& text) const {
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::vector<std::string> arguments(double timeScale) const {
        return {QV_MP_BINARY,   "--workdir",
                dir_.string(),  "--sim-default",
                "--time-scale", std::to_string(timeScale),
                "--headless",   "run",
                "--modes",      "MP"};
    }

    // One headless run, output and status captured.
    StationOutput run(double timeScale = 50) const {
        std::string line = "XDG_RUNTIME_DIR='" + dir_.string() + "'";
        for (const std::string& a : arguments(timeScale)) {
            line += " '" + a + "'";
        }
        StationOutput r;
        static_cast<qv::testing::CommandOutput&>(r) = qv::testing::runCommandLine(line + " 2>&1");
        return r;
    }

    // A run in the background; its output is thrown away.
    pid_t spawn(double timeScale) const {
        std::vector<std::string> args = arguments(timeScale);
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        const std::string runtime = "XDG_RUNTIME_DIR=" + dir_.string();
        std::vector<std::string> env = {runtime};
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::string(*e).rfind("XDG_RUNTIME_DIR=", 0) != 0) {
                env.emplace_back(*e);
            }
        }
        std::vector<char*> envp;
        for (std::string& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
            pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    // The Serial Number column of every row of every result table.
    std::vector<std::string> tableSerials() const {
        std::vector<std::string> serials;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(dir_ / "Log", ec)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::string line;
            std::getline(in, line);  // the header
            while (std::getline(in, line)) {
                std::vector<std::string> fields;
                std::stringstream cells(line);
                std::string cell;
                while (std::getline(cells, cell, '\t')) {
                    fields.push_back(cell);
                }
                if (fields.size() >= 7 && fields[6].size() >= 2) {
                    serials.push_back(fields[6].substr(1, fields[6].size() - 2));
                }
            }
        }
        return serials;
    }

    std::size_t queuedRows() const {
        std::size_t n = 0;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(dir_ / "LineQueue", ec)) {
            n += entry.path().extension() == ".row" ? 1 : 0;
        }
        return n;
    }

  private:
    std::filesystem::path dir_;
};

}  // namespace qv::linedb::testing
