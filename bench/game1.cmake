# SPDX-License-Identifier: GPL-3.0-or-later
# Game 1: the cost of one vertical tick, one horizontal tick and one repaint
# of the real window on the offscreen platform.
if(TARGET skarrow_app)
  add_executable(game1_bench ${CMAKE_CURRENT_LIST_DIR}/game1_bench.cpp)
  target_link_libraries(game1_bench PRIVATE skarrow_app benchmark::benchmark)
  # The test-only access to the window's controls and run state.
  target_include_directories(game1_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endif()

# The yardstick of flight_cpu.sh and startup.py: a plain window, nothing else.
add_executable(minimal_window ${CMAKE_CURRENT_LIST_DIR}/minimal_window.cpp)
target_link_libraries(minimal_window PRIVATE Qt6::Widgets)

# The yardstick of flight_cpu.sh: a plain window that repaints a flight's
# primitives every 100 ms.
add_executable(yardstick_window ${CMAKE_CURRENT_LIST_DIR}/yardstick_window.cpp)
target_link_libraries(yardstick_window PRIVATE Qt6::Widgets)
