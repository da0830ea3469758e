// SPDX-License-Identifier: GPL-3.0-or-later
// Creates accounts one after another in the score file named on the command
// line, as the Ready Room does (Pass, Score1, Score2), and prints each user
// name once its third write has returned. Used by the crash and concurrency
// tests, which kill it or run two at once.
//
//   store_account_writer FILE PREFIX COUNT     (COUNT 0: until killed)

#include "FixedPass.h"
#include "store/Codecs.h"
#include "store/ScoreFile.h"
#include "store/StoreConstants.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s FILE PREFIX COUNT\n", argv[0]);
        return 2;
    }
    store::ScoreFile scores(argv[1]);
    const std::string prefix = argv[2];
    const long count = std::strtol(argv[3], nullptr, 10);
    for (long i = 0; count == 0 || i < count; ++i) {
        const std::string user = prefix + std::to_string(i);
        scores.WriteString(user, "Pass", FixedPass);
        scores.WriteString(user, "Score1", store::SeedScore(user, store::Score1Seed));
        scores.WriteString(user, "Score2", store::SeedScore(user, store::Score2Seed));
        const std::string line = user + "\n";
        // One write(2) per name: the line is out before the next account starts.
        if (::write(STDOUT_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return 1;
    }
    return 0;
}
