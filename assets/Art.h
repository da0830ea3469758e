// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace skarrow {

// Makes the compiled-in pictures readable under ":/art/". Call once at start-up,
// before the first picture is loaded; calling it again does no harm.
void initArt();

// Resource paths of the pictures. The game draws every BMP stretched, with the
// colour of its bottom-left pixel transparent; the key is given for each.
namespace art {

inline constexpr char Back[] = ":/art/back.jpg"; // 640 x 501 baseline JPEG, opaque
inline constexpr char Logo[] = ":/art/logo.bmp"; // 75 x 97, 24-bit, black key

// Craft in flight, facing right, rotor one step further in each: 128 x 64, black key.
inline constexpr char Img0[] = ":/art/img0.bmp";
inline constexpr char Img1[] = ":/art/img1.bmp";
inline constexpr char Img2[] = ":/art/img2.bmp";
inline constexpr char Img3[] = ":/art/img3.bmp";

// Falling after a hit (the first falling frame is Img0), white key.
inline constexpr char ImgD1[] = ":/art/imgD1.bmp"; // 128 x 65, head-on
inline constexpr char ImgD2[] = ":/art/imgD2.bmp"; // 128 x 64, facing left
inline constexpr char ImgD3[] = ":/art/imgD3.bmp"; // 129 x 64, rolling over

// Explosion, growing: 54 x 59, white key.
inline constexpr char ImgB0[] = ":/art/imgB0.bmp";
inline constexpr char ImgB1[] = ":/art/imgB1.bmp";
inline constexpr char ImgB2[] = ":/art/imgB2.bmp";
inline constexpr char ImgB3[] = ":/art/imgB3.bmp";

inline constexpr char ImgD[] = ":/art/imgD.bmp"; // 126 x 44, the wreck, white key

// Game 2.
inline constexpr char Base[] = ":/art/base.bmp"; // 150 x 40, 24-bit, white key
inline constexpr char Lad[] = ":/art/lad.bmp";   // 31 x 62, 8-bit, black key
inline constexpr char S[] = ":/art/s.bmp";       // 48 x 89, standing soldier, white key
inline constexpr char SC[] = ":/art/sc.bmp";     // 48 x 85, climbing soldier, white key

inline constexpr const char* CraftFrames[4] = {Img0, Img1, Img2, Img3};
inline constexpr const char* BlastFrames[4] = {ImgB0, ImgB1, ImgB2, ImgB3};

} // namespace art
} // namespace skarrow
