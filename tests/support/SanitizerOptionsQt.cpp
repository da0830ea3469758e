// SPDX-License-Identifier: GPL-3.0-or-later
// Test programs with widgets: no leak detection, since Qt and fontconfig keep
// allocations for the process's life.
#define SKARROW_DETECT_LEAKS 0
#include "SanitizerOptions.cpp"
