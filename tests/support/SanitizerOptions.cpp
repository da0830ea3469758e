// SPDX-License-Identifier: GPL-3.0-or-later
// Sanitizer settings built into every test program, so a report fails the
// test however the program is started. SKARROW_DETECT_LEAKS is 0 for
// programs with widgets: Qt and fontconfig keep allocations for the process's life.
#ifndef SKARROW_DETECT_LEAKS
#define SKARROW_DETECT_LEAKS 1
#endif
#define SKARROW_STR2(x) #x
#define SKARROW_STR(x) SKARROW_STR2(x)

extern "C" const char* __asan_default_options() {
    return "abort_on_error=1:detect_leaks=" SKARROW_STR(SKARROW_DETECT_LEAKS);
}

extern "C" const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}
