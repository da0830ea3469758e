# SPDX-License-Identifier: GPL-3.0-or-later
# TDESCrypt against the system's crypt(3), in hashes per second.
add_executable(des_bench ${CMAKE_CURRENT_LIST_DIR}/des_bench.cpp)
target_link_libraries(des_bench PRIVATE skarrow_net benchmark::benchmark crypt)
