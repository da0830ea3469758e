# SPDX-License-Identifier: GPL-3.0-or-later
# Game 2: the cost of one vertical tick, one scroll tick and one repaint of the
# real window on the offscreen platform.
if(TARGET skarrow_app)
  add_executable(game2_bench ${CMAKE_CURRENT_LIST_DIR}/game2_bench.cpp)
  target_link_libraries(game2_bench PRIVATE skarrow_app benchmark::benchmark)
  # The test-only access to the window's controls and run state.
  target_include_directories(game2_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endif()
