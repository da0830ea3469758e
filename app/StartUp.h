// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

class TfmWelcome;
class TfmSkar;
class TfmSkar2;
class TfmSubmit;

// The four windows, created in the start-up order (Ready Room, Game 1,
// Game 2, Submit) and kept in their globals until this object goes.
// The clock, random source and dialogs must be set before.
class StartUp {
public:
    StartUp();
    ~StartUp();
    StartUp(const StartUp&) = delete;
    StartUp& operator=(const StartUp&) = delete;

private:
    std::unique_ptr<TfmWelcome> welcome_;
    std::unique_ptr<TfmSkar> skar_;
    std::unique_ptr<TfmSkar2> skar2_;
    std::unique_ptr<TfmSubmit> submit_;
};
