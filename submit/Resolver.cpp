// SPDX-License-Identifier: GPL-3.0-or-later
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
// This line keeps clang-format from sorting our headers above them.
#include "Resolver.h"

#include <condition_variable>
#include <optional>
#include <system_error>
#include <thread>

namespace scoresend {

Resolver::Answer Resolver::lookUp(const std::string& host, std::uint16_t port,
                                  std::chrono::steady_clock::time_point deadline) {
    // An address needs no name server: it takes no thread and no place, so
    // posts to a numeric server never wait for each other's look-ups.
    boost::system::error_code notAnAddress;
    const auto address = boost::asio::ip::make_address(host, notAnAddress);
    if (!notAnAddress)
        return {Answer::Answered, {{address.to_string()}, {}}};
    {
        const std::lock_guard lock(mutex_);
        if (running_ >= MaxLookups)
            return {Answer::Busy, {}};
        ++running_;
    }
    struct Pending {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<Result> result;
    };
    const auto pending = std::make_shared<Pending>();
    // The thread holds the resolver and what it fills in, as it may outlive
    // both the caller and the client that asked.
    auto run = [self = shared_from_this(), pending, host, port] {
        Result result;
        try {
            result = self->resolve(host, port);
        } catch (const std::exception& e) {
            result.error = e.what();
        }
        {
            const std::lock_guard lock(self->mutex_);
            --self->running_;
        }
        const std::lock_guard lock(pending->mutex);
        pending->result = std::move(result);
        pending->done.notify_all();
    };
    try {
        std::thread(std::move(run)).detach();
    } catch (const std::system_error& e) {
        const std::lock_guard lock(mutex_);
        --running_;
        return {Answer::Answered, {{}, e.what()}};
    }
    std::unique_lock lock(pending->mutex);
    if (!pending->done.wait_until(lock, deadline, [&] { return pending->result.has_value(); }))
        return {Answer::TimedOut, {}};
    return {Answer::Answered, std::move(*pending->result)};
}

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

class AsioResolver final : public Resolver {
public:
    Result resolve(const std::string& host, std::uint16_t port) override {
        asio::io_context context;
        tcp::resolver resolver(context);
        boost::system::error_code ec;
        const auto endpoints = resolver.resolve(host, std::to_string(port), ec);
        Result result;
        if (ec) {
            result.error = ec.message();
            return result;
        }
        for (const auto& entry : endpoints) {
            result.addresses.push_back(entry.endpoint().address().to_string());
        }
        return result;
    }
};

} // namespace

std::shared_ptr<Resolver> SystemResolver() {
    static const std::shared_ptr<Resolver> system = std::make_shared<AsioResolver>();
    return system;
}

} // namespace scoresend
