// SPDX-License-Identifier: GPL-3.0-or-later
#include "Random.h"

#include <QDateTime>
#include <QTime>
#include <QtGlobal>
#include <random>

namespace ui {

namespace {
// Gives access to one replaceable random source through a global pointer. setCurrent() must come
// before current(), and the source must outlive its use because the pointer doesn't own it.
Random* currentRandom = nullptr;
}

Random& Random::current() {
    Q_ASSERT_X(currentRandom, "ui::Random", "no random source set");
    return *currentRandom;
}

void Random::setCurrent(Random* random) {
    currentRandom = random;
}

int ClockSeededRandom::below(int bound) {
    const int msOfDay = QDateTime::currentDateTimeUtc().time().msecsSinceStartOfDay();
    std::mt19937 generator(static_cast<std::mt19937::result_type>(msOfDay));
    // Both ends are inclusive: bound 6 draws 0 to 5, and bound must be at least 1.
    std::uniform_int_distribution<int> draw(0, bound - 1);
    return draw(generator);
}

} // namespace ui
