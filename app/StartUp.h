// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

class TfmWelcome;
class TfmSkar;
class TfmSkar2;
class TfmSubmit;

// The four windows, kept in their globals until this object goes. Start-up
// builds the Ready Room alone; each other window is built the first time it
// is asked for (the Ready Room asks when the player leaves for it) and then
// kept, hidden and shown, for the rest of the run. Game 2 copies Game 1's
// pictures, so asking for Game 2 builds Game 1 first. The clock, random
// source and dialogs must be set before.
class StartUp {
public:
    StartUp();
    ~StartUp();
    StartUp(const StartUp&) = delete;
    StartUp& operator=(const StartUp&) = delete;

    TfmSkar& game1();
    TfmSkar2& game2();
    TfmSubmit& submit();

private:
    std::unique_ptr<TfmWelcome> welcome_;
    std::unique_ptr<TfmSkar> skar_;
    std::unique_ptr<TfmSkar2> skar2_;
    std::unique_ptr<TfmSubmit> submit_;
};
