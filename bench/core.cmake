# SPDX-License-Identifier: GPL-3.0-or-later
# Ten minutes of each game on the core alone: no toolkit, no window.
add_executable(core_bench ${CMAKE_CURRENT_LIST_DIR}/core_bench.cpp)
target_link_libraries(core_bench PRIVATE skarrow_core benchmark::benchmark)
# qt_standard_project_setup() turns AUTOMOC on for every target; nothing here needs it.
set_target_properties(core_bench PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
