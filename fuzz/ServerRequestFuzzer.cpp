// SPDX-License-Identifier: GPL-3.0-or-later
// The score server's request handling: the input is everything one client
// sends on one connection (pipelined requests, or anything else), after which
// the client shuts its sending side and reads until the server closes. The
// server's own connection code serves it in this process, over loopback, on
// an empty database. Every byte it sends back must be a complete, well-formed
// HTTP response with a length; none may be a 500, the server must log
// nothing, and it must close the connection without waiting for a time-out.
//
// The database stays open for the whole run, since opening one costs more
// than the rest of a run; before each input a connection of the fuzzer's own
// empties its tables, as a maintenance session might, so every input meets an
// empty database.
#include "server/HttpConnection.h"
#include "server/Router.h"
#include "server/SqliteStorage.h"
#include "server/StorageBatcher.h"
// Boost.Asio 1.74 fails to compile once a namespace called submit is declared.
#include "fuzz/Check.h"
#include "fuzz/ScratchDir.h"
#include "submit/ServerSettings.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>
#include <sqlite3.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace fs = std::filesystem;
using tcp = asio::ip::tcp;
using fuzz::Require;

// Far above what one input needs; a run this long waited for a time-out.
constexpr std::chrono::seconds IdleTimeout{5};

// The server as skarrow-scores puts it together, on one loop.
struct Server {
    explicit Server(const fs::path& db)
        : db(db), batcher(loop, this->db), verifier(loop, {.workers = 1}),
          router(batcher, verifier,
                 {scoresend::DefaultScore1SendMask, scoresend::DefaultScore2SendMask}),
          listener(loop, tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {
        limits.idleTimeout = IdleTimeout;
        limits.headTimeout = IdleTimeout;
    }

    asio::io_context loop{1};
    scores::SqliteStorage db;
    scores::StorageBatcher batcher;
    scores::ReplayVerifier verifier;
    scores::Router router;
    // The limits the server ships with, but for the time-outs: inputs of up
    // to 80 KiB (scripts/fuzz.sh's -max_len) pass every one of them, and reach
    // the 64 KiB of one field at which Beast itself throws.
    scores::ConnectionLimits limits;
    tcp::acceptor listener;
    scores::ConnectionSet connections;
};

// Made by LLVMFuzzerInitialize: the database's directory, the server, the
// fuzzer's own connection to the database, and the text the server logs.
fs::path Dir;
std::unique_ptr<Server> Scores;
sqlite3* Wiper = nullptr;
std::ostringstream Log;
std::streambuf* StandardError = nullptr;

void CleanUp() {
    std::cerr.rdbuf(StandardError);
    sqlite3_close_v2(Wiper);
    Scores.reset();
    std::error_code ignored;
    fs::remove_all(Dir, ignored);
}

// Every table the server made, whatever its schema: foreign keys are not
// enforced on this connection, so the order does not matter.
std::string EmptyTablesSql() {
    std::string sql = "BEGIN IMMEDIATE;";
    sqlite3_stmt* tables = nullptr;
    sqlite3_prepare_v2(Wiper,
                       "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                       "'sqlite_%'",
                       -1, &tables, nullptr);
    while (sqlite3_step(tables) == SQLITE_ROW)
        sql += " DELETE FROM \"" +
               std::string(reinterpret_cast<const char*>(sqlite3_column_text(tables, 0))) + "\";";
    sqlite3_finalize(tables);
    return sql + " COMMIT;";
}

void EmptyTables() {
    char* error = nullptr;
    sqlite3_exec(Wiper, EmptyTablesSql().c_str(), nullptr, nullptr, &error);
    Require(error == nullptr, error != nullptr ? error : "");
}

void Expect(bool holds, const char* what) {
    if (!holds)
        throw std::runtime_error(what);
}

// The responses in `bytes`, one after the other. A reply to HEAD announces a
// length but has no body; it is told apart by the next response (or the end)
// coming where its body would start, since no body the server writes starts
// with a status line.
void CheckResponses(std::string_view bytes) {
    while (!bytes.empty()) {
        beast::error_code ec;
        http::response_parser<http::string_body> header;
        header.eager(false);
        header.body_limit(std::numeric_limits<std::uint64_t>::max());
        const std::size_t headerSize = header.put(asio::buffer(bytes.data(), bytes.size()), ec);
        Expect(!ec && header.is_header_done(), "the server sent a malformed or cut header");
        const auto& reply = header.get();
        Expect(reply.result_int() != 500, "the server answered 500");
        const bool interim = reply.result_int() / 100 == 1;
        Expect(interim || reply.has_content_length() || reply.chunked(),
               "a reply without a length");

        const std::string_view after = bytes.substr(headerSize);
        const bool noBody = reply.has_content_length() &&
                            (after.empty() || after.starts_with("HTTP/1.")) &&
                            header.content_length().value_or(0) > 0;
        http::response_parser<http::string_body> whole;
        whole.body_limit(std::numeric_limits<std::uint64_t>::max());
        whole.skip(noBody);
        std::size_t used = 0;
        while (!ec && !whole.is_done() && used < bytes.size())
            used += whole.put(asio::buffer(bytes.data() + used, bytes.size() - used), ec);
        Expect(!ec && whole.is_done(), "the server sent a cut or malformed response");
        bytes.remove_prefix(used);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Dir = fuzz::MakeScratchDir();
    Scores = std::make_unique<Server>(Dir / "scores.db");
    Require(sqlite3_open_v2((Dir / "scores.db").c_str(), &Wiper, SQLITE_OPEN_READWRITE, nullptr) ==
                SQLITE_OK,
            "cannot open the database a second time");
    sqlite3_busy_timeout(Wiper, 5000);
    StandardError = std::cerr.rdbuf(Log.rdbuf());
    std::atexit(CleanUp);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view request(reinterpret_cast<const char*>(data), size);
    EmptyTables();
    Log.str({});

    std::string received;
    const auto start = std::chrono::steady_clock::now();
    {
        // All on the loop, so that a signal (libFuzzer's alarm) cannot cut a blocking call.
        tcp::socket client(Scores->loop);
        Scores->listener.async_accept([](beast::error_code ec, tcp::socket server) {
            Require(!ec, "the listening socket failed");
            std::make_shared<scores::HttpConnection>(std::move(server), Scores->router,
                                                     Scores->limits, Scores->connections)
                ->start();
        });
        client.async_connect(Scores->listener.local_endpoint(), [&](beast::error_code ec) {
            Require(!ec, "no connection to the server");
            asio::async_write(client, asio::buffer(request), [&](beast::error_code, std::size_t) {
                beast::error_code ignored;
                client.shutdown(tcp::socket::shutdown_send, ignored);
            });
            asio::async_read(client, asio::dynamic_buffer(received),
                             [&](beast::error_code, std::size_t) {
                                 beast::error_code ignored;
                                 client.close(ignored);
                             });
        });
        Scores->loop.restart();
        Scores->loop.run();
    }
    Require(std::chrono::steady_clock::now() - start < IdleTimeout,
            "the server waited for its time-out although the client had finished");
    if (!Log.str().empty()) {
        std::fputs(Log.str().c_str(), stderr);
        Require(false, "the server logged a failure");
    }
    try {
        CheckResponses(received);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "the server sent:\n%s\n", received.c_str());
        Require(false, e.what());
    }
    return 0;
}
