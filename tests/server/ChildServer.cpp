// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChildServer.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Starts the server executable with fork and execv, then blocks until the child's first line on
// stdout names its port; without such a line it reaps the child and throws with the log. The
// methods share pid_: kill() and wait() set it to -1 once the child is reaped, which turns the
// destructor's kill() into a no-op. signal() and peakRssKiB() belong before that point.
ChildServer::ChildServer(const std::filesystem::path& db, std::filesystem::path settings,
                         const std::vector<std::string>& options, std::uint64_t softFiles,
                         std::uint64_t hardFiles)
    : log_(db.parent_path() / "server.log") {
    if (settings.empty()) {
        settings = db.parent_path() / "no-settings.ini";
    }
    std::vector<std::string> args = {SKARROW_SCORES_EXE, "--listen",   "127.0.0.1:0",    "--db",
                                     db.string(),        "--settings", settings.string()};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (auto& arg : args) {
        // These pointers lead into the strings of args, which must not change before execv.
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) {
        throw std::runtime_error("pipe failed");
    }
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        // Appending keeps the log of an earlier server started on the same database directory.
        const int err = open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (err >= 0) {
            dup2(err, STDERR_FILENO);
            close(err);
        }
        if (softFiles != 0) {
            const rlimit files{softFiles, hardFiles};
            setrlimit(RLIMIT_NOFILE, &files);
        }
        execv(SKARROW_SCORES_EXE, argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent, which then reads end of file and throws.
        _exit(127);
    }
    // While the parent held this end open, a child that died early would never produce end of
    // file, and the read below would hang.
    close(out[1]);
    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') {
        line += c;
    }
    close(out[0]);
    std::smatch match;
    if (!std::regex_search(line, match, std::regex(R"(listening on http://127\.0\.0\.1:(\d+)/)"))) {
        kill();
        throw std::runtime_error("skarrow-scores did not start: \"" + line + "\" " + log());
    }
    port_ = static_cast<std::uint16_t>(std::stoi(match[1]));
}

ChildServer::~ChildServer() {
    kill();
}

long ChildServer::peakRssKiB() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) {
            // stol skips the blanks after the label and stops before the unit.
            return std::stol(line.substr(6));
        }
    }
    throw std::runtime_error("no VmHWM for process " + std::to_string(pid_));
}

std::string ChildServer::log() const {
    std::ifstream file(log_);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void ChildServer::kill() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

void ChildServer::signal(int number) {
    ::kill(pid_, number);
}

int ChildServer::wait(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    // With WNOHANG, 0 means the child is still running.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill();
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The loop has already reaped the child, and its number may be reused, so a later kill() must
    // not send to it.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
