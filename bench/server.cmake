# SPDX-License-Identifier: GPL-3.0-or-later
# The score server under load: server_bench.sh runs wrk against skarrow-scores
# and against this bare Beast server (same I/O structure, constant reply).
add_executable(server_bare_beast ${CMAKE_CURRENT_LIST_DIR}/server_bare_beast.cpp)
target_link_libraries(server_bare_beast PRIVATE Boost::headers Threads::Threads)

# A submission's cost at rank 1 and at the last rank, 10k to 1M players, on
# both engines: rank_bench.sh starts a throw-away PostgreSQL for it.
pkg_check_modules(BENCH_SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(BENCH_LIBPQ REQUIRED IMPORTED_TARGET libpq)
add_executable(rank_bench ${CMAKE_CURRENT_LIST_DIR}/rank_bench.cpp
    ${CMAKE_SOURCE_DIR}/tests/server/StorageCalls.cpp)
target_link_libraries(rank_bench PRIVATE skarrow_server PkgConfig::BENCH_SQLITE3
    PkgConfig::BENCH_LIBPQ)

# Replays of ten minutes of Game 2 sent to skarrow-scores, flown by the tests'
# pilot: server_replay_bench.sh measures the re-runs through HTTP and storage.
add_executable(server_replay_load ${CMAKE_CURRENT_LIST_DIR}/server_replay_load.cpp
    ${CMAKE_SOURCE_DIR}/tests/server/GameClient.cpp
    ${CMAKE_SOURCE_DIR}/tests/server/ReplayFlights.cpp)
target_include_directories(server_replay_load PRIVATE ${CMAKE_SOURCE_DIR}/tests
    ${CMAKE_SOURCE_DIR}/tests/server)
target_link_libraries(server_replay_load PRIVATE skarrow_core skarrow_net Boost::headers
    Threads::Threads)
set_target_properties(server_replay_load PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
