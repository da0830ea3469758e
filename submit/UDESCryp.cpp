// SPDX-License-Identifier: GPL-3.0-or-later
#include "UDESCryp.h"

#include <array>
#include <cstddef>
#include <utility>

namespace scoresend {

namespace {

// The DES tables as FIPS 46 prints them: 1-based bit numbers, S-box rows of 16.
constexpr std::array<std::uint8_t, 56> PC1 = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, //
    10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36, //
    63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22, //
    14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

constexpr std::array<std::uint8_t, 16> Rotations = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

constexpr std::array<std::uint8_t, 48> PC2 = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, //
                                              23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,  //
                                              41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48, //
                                              44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

constexpr std::array<std::uint8_t, 48> E = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  //
                                            8,  9,  10, 11, 12, 13, 12, 13, 14, 15, 16, 17, //
                                            16, 17, 18, 19, 20, 21, 20, 21, 22, 23, 24, 25, //
                                            24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};

constexpr std::array<std::uint8_t, 32> P = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23,
                                            26, 5, 18, 31, 10, 2,  8,  24, 14, 32, 27,
                                            3,  9, 19, 13, 30, 6,  22, 11, 4,  25};

constexpr std::uint8_t S[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11}};

constexpr std::array<std::uint8_t, 64> FP = {
    40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31, //
    38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29, //
    36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27, //
    34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};

constexpr int Encryptions = 25;
constexpr int Rounds = 16;

// A 32-bit half in expanded form: E's 48 outputs as eight 6-bit groups, one
// per byte of a 64-bit value (group 1, S1's input, in the lowest byte, its
// first bit at the byte's bit 5). Positions 0..23 thus fill the low 32 bits
// and 24..47 the high ones, position p and p + 24 at the same bit of their
// halves, which turns the salt's swap into a masked exchange between them.
using Expanded = std::uint64_t;

constexpr int PositionShift(int position) {
    return 8 * (position / 6) + 5 - position % 6;
}

constexpr Expanded PositionBit(int position) {
    return Expanded{1} << PositionShift(position);
}

// The low-half bits of the positions that a 12-bit salt mask swaps.
constexpr std::uint32_t SaltSwapBits(std::uint32_t saltMask) {
    std::uint32_t bits = 0;
    for (int position = 0; position < 12; ++position) {
        if (saltMask >> position & 1) {
            bits |= std::uint32_t{1} << PositionShift(position);
        }
    }
    return bits;
}

constexpr Expanded SwapHalves(Expanded value, std::uint32_t swapBits) {
    const Expanded t = (value ^ value >> 32) & swapBits;
    return value ^ (t | t << 32);
}

// Built once by the first hash and shared by every instance.
//
// One S-box table per S-box rather than one per pair of them keeps these
// tables at 4 KiB, inside the first-level data cache, where 4 x 4096 pair
// entries (128 KiB) are not: a round costs 8 cache hits instead of 4 slower
// loads, and a salt change re-permutes 512 entries instead of 16384.
struct Tables {
    // Contribution of key byte i (its low 7 bits) to C and D, 28 bits each,
    // the first bit of PC-1's output most significant.
    std::uint32_t keyC[8][128];
    std::uint32_t keyD[8][128];
    // Contribution of a 7-bit group of C (or D), most significant first, to
    // a round key's low (or high) half after PC-2.
    std::uint32_t pc2C[4][128];
    std::uint32_t pc2D[4][128];
    // Half bit n (0-based, first bit most significant) in expanded form.
    Expanded expansion[32];
    // S-box k's output for each 6-bit input, through P and E, salted.
    Expanded sbox[8][64];
    // 6-bit group g of the expanded left (g < 8) or right half back to the
    // block's bits after IP-1, first bit most significant; a group uses only
    // its middle 4 bits, which between them carry every bit of the half once.
    std::uint64_t final[16][64];
};

Tables tables;
int tablesBuilt = 0;
std::array<unsigned char, 2> appliedSalt = {'&', '&'};
std::uint32_t appliedSaltMask = 0;

// PC-1: each key byte's share of C and D.
void BuildKeyTables() {
    for (int i = 0; i < 8; ++i) {
        for (std::uint32_t c = 0; c < 128; ++c) {
            std::uint32_t keyC = 0;
            std::uint32_t keyD = 0;
            for (int k = 0; k < 56; ++k) {
                const int bit = PC1[k] - 1;
                const int bitInByte = bit % 8; // 7 is the parity bit, never set
                if (bit / 8 != i || bitInByte == 7 || !(c >> (6 - bitInByte) & 1)) {
                    continue;
                }
                if (k < 28) {
                    keyC |= std::uint32_t{1} << (27 - k);
                } else {
                    keyD |= std::uint32_t{1} << (55 - k);
                }
            }
            tables.keyC[i][c] = keyC;
            tables.keyD[i][c] = keyD;
        }
    }
}

// PC-2: each 7-bit group of C and D's share of a round key.
void BuildRoundKeyTables() {
    for (int group = 0; group < 4; ++group) {
        for (std::uint32_t v = 0; v < 128; ++v) {
            std::uint32_t halfC = 0;
            std::uint32_t halfD = 0;
            for (int m = 0; m < 48; ++m) {
                const int bit = (PC2[m] - 1) % 28; // within C or D, 0 first
                if (bit / 7 != group || !(v >> (6 - bit % 7) & 1)) {
                    continue;
                }
                // PC-2 takes its first 24 outputs from C and the rest from D.
                (m < 24 ? halfC : halfD) |= std::uint32_t{1} << PositionShift(m % 24);
            }
            tables.pc2C[group][v] = halfC;
            tables.pc2D[group][v] = halfD;
        }
    }
}

void BuildExpansionTable() {
    for (int position = 0; position < 48; ++position) {
        tables.expansion[E[position] - 1] |= PositionBit(position);
    }
}

void BuildSboxTables() {
    for (int box = 0; box < 8; ++box) {
        for (std::uint32_t in = 0; in < 64; ++in) {
            const std::uint32_t row = (in >> 4 & 2) | (in & 1);
            const std::uint32_t column = in >> 1 & 15;
            // The output at its place in the 32-bit half, first bit most significant.
            const std::uint32_t out = std::uint32_t{S[box][row * 16 + column]} << (28 - 4 * box);
            Expanded entry = 0;
            for (int k = 0; k < 32; ++k) {
                if (out >> (32 - P[k]) & 1) {
                    entry |= tables.expansion[k];
                }
            }
            tables.sbox[box][in] = entry;
        }
    }
}

void BuildFinalTable() {
    for (int g = 0; g < 16; ++g) {
        for (std::uint32_t v = 0; v < 64; ++v) {
            std::uint64_t entry = 0;
            for (int b = 1; b <= 4; ++b) {
                if (!(v >> (5 - b) & 1)) {
                    continue;
                }
                // Expanded position 6g' + b of a half is that half's bit 4g' + b (1-based).
                const int blockBit = (g / 8) * 32 + 4 * (g % 8) + b;
                for (int k = 0; k < 64; ++k) {
                    if (FP[k] == blockBit) {
                        entry |= std::uint64_t{1} << (63 - k);
                    }
                }
            }
            tables.final[g][v] = entry;
        }
    }
}

void BuildTables() {
    BuildKeyTables();
    BuildRoundKeyTables();
    BuildExpansionTable();
    BuildSboxTables();
    BuildFinalTable();
}

// The 6-bit value of a salt byte, with 8-bit wrap-around: the crypt alphabet
// maps to 0..63 in order, everything that lands outside counts as 0.
std::uint32_t SaltValue(unsigned char c) {
    unsigned char value;
    if (c >= 'a') {
        value = static_cast<unsigned char>(c - 59);
    } else if (c >= 'A') {
        value = static_cast<unsigned char>(c - 53);
    } else {
        value = static_cast<unsigned char>(c - 46);
    }
    return value <= 63 ? value : 0;
}

// Builds the tables on first use, then exchanges, in every S-box entry, the
// bits that differ between the applied mask and the new one.
void ApplySalt(unsigned char s0, unsigned char s1) {
    if (tablesBuilt == 0) {
        BuildTables();
        ++tablesBuilt;
    }
    if (appliedSalt[0] == s0 && appliedSalt[1] == s1) {
        return;
    }
    appliedSalt = {s0, s1};
    const std::uint32_t mask = SaltValue(s0) | SaltValue(s1) << 6;
    const std::uint32_t swap = SaltSwapBits(appliedSaltMask ^ mask);
    if (swap != 0) {
        for (auto& boxTable : tables.sbox) {
            for (Expanded& entry : boxTable) {
                entry = SwapHalves(entry, swap);
            }
        }
    }
    appliedSaltMask = mask;
}

std::array<Expanded, Rounds> KeySchedule(std::string_view input) {
    std::array<unsigned char, 8> key{};
    for (std::size_t i = 0; i < input.size() && i < key.size(); ++i) {
        key[i] = static_cast<unsigned char>(input[i]) & 0x7f;
    }
    std::uint32_t c = 0;
    std::uint32_t d = 0;
    for (int i = 0; i < 8; ++i) {
        c |= tables.keyC[i][key[i]];
        d |= tables.keyD[i][key[i]];
    }
    std::array<Expanded, Rounds> schedule;
    for (int round = 0; round < Rounds; ++round) {
        const int r = Rotations[round];
        c = ((c << r) | (c >> (28 - r))) & 0x0fffffff;
        d = ((d << r) | (d >> (28 - r))) & 0x0fffffff;
        const std::uint32_t low = tables.pc2C[0][c >> 21] | tables.pc2C[1][c >> 14 & 127] |
                                  tables.pc2C[2][c >> 7 & 127] | tables.pc2C[3][c & 127];
        const std::uint32_t high = tables.pc2D[0][d >> 21] | tables.pc2D[1][d >> 14 & 127] |
                                   tables.pc2D[2][d >> 7 & 127] | tables.pc2D[3][d & 127];
        schedule[round] = Expanded{high} << 32 | low;
    }
    return schedule;
}

// The round function f(r, k), expanded in and out: 8 lookups and XORs.
inline Expanded F(Expanded r, Expanded k) {
    const Expanded s = r ^ k;
    return (tables.sbox[0][s & 63] ^ tables.sbox[1][s >> 8 & 63]) ^
           (tables.sbox[2][s >> 16 & 63] ^ tables.sbox[3][s >> 24 & 63]) ^
           ((tables.sbox[4][s >> 32 & 63] ^ tables.sbox[5][s >> 40 & 63]) ^
            (tables.sbox[6][s >> 48 & 63] ^ tables.sbox[7][s >> 56 & 63]));
}

// The 64-bit result, its first bit most significant.
std::uint64_t Encrypt(const std::array<Expanded, Rounds>& schedule) {
    Expanded l = 0;
    Expanded r = 0;
    for (int n = 0; n < Encryptions; ++n) {
        for (int round = 0; round < Rounds; round += 2) {
            l ^= F(r, schedule[round]);
            r ^= F(l, schedule[round + 1]);
        }
        std::swap(l, r);
    }
    const std::uint32_t unsalt = SaltSwapBits(appliedSaltMask);
    const Expanded halves[2] = {SwapHalves(l, unsalt), SwapHalves(r, unsalt)};
    std::uint64_t result = 0;
    for (int h = 0; h < 2; ++h) {
        for (int g = 0; g < 8; ++g) {
            result |= tables.final[8 * h + g][halves[h] >> 8 * g & 63];
        }
    }
    return result;
}

char EncodeSixBits(std::uint32_t v) {
    if (v < 12) {
        return static_cast<char>('.' + v);
    }
    if (v < 38) {
        return static_cast<char>('A' + (v - 12));
    }
    return static_cast<char>('a' + (v - 38));
}

} // namespace

void TDESCrypt::SetInput(std::string_view value) {
    input_ = value.substr(0, 8);
}

void TDESCrypt::SetSalt(std::string_view value) {
    salt_ = value.substr(0, 8);
}

bool TDESCrypt::Execute() {
    if (input_.empty()) {
        output_.clear();
        return true;
    }
    // An empty salt hashes as "..".
    const std::string_view salt = salt_.empty() ? std::string_view("..") : salt_;
    const auto s0 = static_cast<unsigned char>(salt[0]);
    const unsigned char s1 = salt.size() > 1 ? static_cast<unsigned char>(salt[1]) : 0;
    ApplySalt(s0, s1);
    const std::uint64_t bits = Encrypt(KeySchedule(input_));

    std::string out;
    out.reserve(13);
    out += static_cast<char>(s0);
    out += static_cast<char>(salt.size() > 1 ? s1 : s0);
    for (int shift = 58; shift >= 4; shift -= 6) {
        out += EncodeSixBits(bits >> shift & 63);
    }
    out += EncodeSixBits((bits & 15) << 2);
    output_ = std::move(out);
    return true;
}

namespace UDESCryp {

int TablesBuilt() {
    return tablesBuilt;
}

std::string AppliedSalt() {
    return {static_cast<char>(appliedSalt[0]), static_cast<char>(appliedSalt[1])};
}

std::uint32_t AppliedSaltMask() {
    return appliedSaltMask;
}

} // namespace UDESCryp

} // namespace scoresend
