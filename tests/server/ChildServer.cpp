#include "ChildServer.h"

#include <csignal>
#include <cstdio>
#include <regex>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

ChildServer::ChildServer(const std::filesystem::path& db, std::filesystem::path settings) {
    if (settings.empty()) {
        settings = db.parent_path() / "no-settings.ini";
    }
    int out[2];
    if (pipe(out) != 0) {
        throw std::runtime_error("pipe failed");
    }
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        const std::string dbArg = db.string();
        const std::string settingsArg = settings.string();
        execl(SKARROW_SCORES_EXE, SKARROW_SCORES_EXE, "--listen", "127.0.0.1:0", "--db",
              dbArg.c_str(), "--settings", settingsArg.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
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
        throw std::runtime_error("skarrow-scores did not start: \"" + line + "\"");
    }
    port_ = static_cast<std::uint16_t>(std::stoi(match[1]));
}

ChildServer::~ChildServer() {
    kill();
}

void ChildServer::kill() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}
