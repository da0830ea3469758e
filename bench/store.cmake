# SPDX-License-Identifier: GPL-3.0-or-later
# Score file and codecs: the cost of one read and one write of scores.ini as
# the file grows, and of the codecs every read goes through.
add_executable(bench_store ${CMAKE_CURRENT_LIST_DIR}/store.cpp)
target_link_libraries(bench_store PRIVATE skarrow_store benchmark::benchmark)
