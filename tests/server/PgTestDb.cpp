// SPDX-License-Identifier: GPL-3.0-or-later
#include "PgTestDb.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <libpq-fe.h>
#include <sstream>
#include <stdexcept>
#include <sys/types.h>
#include <unistd.h>

namespace {

std::string serverDir() {
    const char* dir = std::getenv("SKARROW_TEST_PG_DIR");
    return dir != nullptr ? dir : "";
}

std::string uriFor(const std::string& database) {
    return "postgresql:///" + database + "?host=" + serverDir() + "&user=skarrow";
}

std::string run(const std::string& uri, const std::string& sql) {
    PGconn* conn = PQconnectdb(uri.c_str());
    std::string out;
    if (PQstatus(conn) != CONNECTION_OK) {
        out = std::string("error: ") + PQerrorMessage(conn);
    } else {
        PGresult* result = PQexec(conn, sql.c_str());
        const auto status = PQresultStatus(result);
        if (status == PGRES_TUPLES_OK && PQntuples(result) > 0) {
            out = PQgetvalue(result, 0, 0);
        } else if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            out = std::string("error: ") + PQresultErrorMessage(result);
        }
        PQclear(result);
    }
    PQfinish(conn);
    return out;
}

} // namespace

bool PgTestDb::available() {
    return !serverDir().empty();
}

PgTestDb::PgTestDb() {
    static std::atomic<int> counter{0};
    name_ = "t" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    const auto made = run(uriFor("postgres"), "CREATE DATABASE " + name_);
    if (made.starts_with("error")) {
        throw std::runtime_error(made);
    }
    uri_ = uriFor(name_);
}

PgTestDb::~PgTestDb() {
    run(uriFor("postgres"), "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
}

std::string PgTestDb::query(const std::string& sql) const {
    return run(uri_, sql);
}

void PgTestDb::exec(const std::string& sql) const {
    const auto out = run(uri_, sql);
    if (out.starts_with("error")) {
        throw std::runtime_error(out);
    }
}

PgTestDb::Session::Session(const std::string& uri, const std::string& sql)
    : conn_(PQconnectdb(uri.c_str())) {
    PGresult* result = PQexec(conn_, sql.c_str());
    const bool ok =
        PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
    const std::string message = PQresultErrorMessage(result);
    PQclear(result);
    if (!ok) {
        PQfinish(conn_);
        throw std::runtime_error(message);
    }
}

PgTestDb::Session::~Session() {
    PQfinish(conn_);
}

PrivatePostgres::PrivatePostgres() {
    static std::atomic<int> counter{0};
    dir_ = "/tmp/skarrow-pgp-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    script("start");
}

PrivatePostgres::~PrivatePostgres() {
    if (paused_) {
        resume();
    }
    script("stop");
}

void PrivatePostgres::script(const std::string& action) const {
    const std::string command =
        "bash '" SKARROW_PG_SCRIPT "' " + action + " " + dir_ + " >/dev/null";
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("postgres-server.sh " + action + " failed");
    }
}

std::string PrivatePostgres::uri(const std::string& database) const {
    return "postgresql:///" + database + "?host=" + dir_ + "&user=skarrow";
}

std::string PrivatePostgres::query(const std::string& database, const std::string& sql) const {
    return run(uri(database), sql);
}

void PrivatePostgres::signalAll(int signal) {
    std::ifstream pidFile(dir_ + "/data/postmaster.pid");
    pid_t postmaster = 0;
    pidFile >> postmaster;
    if (postmaster <= 0) {
        throw std::runtime_error("no postmaster.pid in " + dir_);
    }
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...: the command may hold blanks, so read after the last ')'.
        const auto close = line.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == postmaster) {
            ::kill(std::stoi(name), signal);
        }
    }
    ::kill(postmaster, signal);
}

void PrivatePostgres::pause() {
    signalAll(SIGSTOP);
    paused_ = true;
}

void PrivatePostgres::resume() {
    signalAll(SIGCONT);
    paused_ = false;
}

void PrivatePostgres::down() {
    script("down");
}

void PrivatePostgres::up() {
    script("up");
}
