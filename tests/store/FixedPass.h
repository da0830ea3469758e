// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A "Pass" as account creation writes it: the Argon2id string of "pilot",
// made once so that the crash tests need not hash on every account.
inline constexpr const char* FixedPass = "$argon2id$v=19$m=65536,t=2,p=1$1tvvdTNEJwIB10Q+Myz5jg$"
                                         "ggg7z/blWWDzChuJ+uhLdJoFarJF1ARlSxOSYa5tceA";
