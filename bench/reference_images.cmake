# SPDX-License-Identifier: GPL-3.0-or-later
# Pictures of both game windows in fixed states, to compare a later way of
# painting them against, pixel for pixel.
if(TARGET skarrow_app)
  add_executable(reference_images ${CMAKE_CURRENT_LIST_DIR}/reference_images.cpp)
  target_link_libraries(reference_images PRIVATE skarrow_app)
  # The test-only access to the windows' controls and run state.
  target_include_directories(reference_images PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endif()
