// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

// Plain blocking sockets to 127.0.0.1, for crowds too large for a RawConnection
// each (every one of those holds an event loop's descriptors too).
class ClientSocket {
public:
    // receiveBuffer > 0: the smallest receive buffer the kernel allows is asked
    // for before connecting, so that a client that never reads soon stops
    // taking bytes. Throws std::system_error when the connection fails.
    explicit ClientSocket(std::uint16_t port, bool smallReceiveBuffer = false);
    ~ClientSocket();
    ClientSocket(ClientSocket&& other) noexcept;
    ClientSocket& operator=(ClientSocket&&) = delete;
    ClientSocket(const ClientSocket&) = delete;
    ClientSocket& operator=(const ClientSocket&) = delete;

    // Sends all of bytes; throws std::system_error when the connection is gone.
    void send(std::string_view bytes);
    // True when the server closes or resets the connection within timeout,
    // whatever it sends before.
    bool closedWithin(std::chrono::milliseconds timeout);

private:
    int fd_ = -1;
};

// Connects without waiting for more than timeout and sends first, without
// blocking; the descriptor, or -1 when the server did not take the connection.
// smallReceiveBuffer as for ClientSocket.
int connectQuickly(std::uint16_t port, std::string_view first, std::chrono::milliseconds timeout,
                   bool smallReceiveBuffer = false);
