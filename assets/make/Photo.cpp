// SPDX-License-Identifier: GPL-3.0-or-later
#include "Photo.h"

#include "Noise.h"
#include "Rng.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace skarrow::draw {

namespace {

// The room shows the photograph squeezed into 225 x 113, so the scene is
// composed in those units: X in 0..225, Y in 0..113.
constexpr double ShownWidth = 225.0;
constexpr double ShownHeight = 113.0;
constexpr double Horizon = 64.0;

struct Rgb {
    double r, g, b;
};

Rgb operator*(Rgb c, double k) {
    return {c.r * k, c.g * k, c.b * k};
}
Rgb operator+(Rgb a, Rgb b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
Rgb lerp(Rgb a, Rgb b, double t) {
    return a * (1.0 - t) + b * t;
}

double clamp01(double t) {
    return std::clamp(t, 0.0, 1.0);
}
double smoothstep(double a, double b, double x) {
    const double t = clamp01((x - a) / (b - a));
    return t * t * (3.0 - 2.0 * t);
}

// A gradient through several stops at increasing positions.
Rgb ramp(std::initializer_list<std::pair<double, Rgb>> stops, double t) {
    auto it = stops.begin();
    if (t <= it->first)
        return it->second;
    for (auto next = it + 1; next != stops.end(); ++it, ++next) {
        if (t <= next->first)
            return lerp(it->second, next->second, (t - it->first) / (next->first - it->first));
    }
    return (stops.end() - 1)->second;
}

// Sandstone beds of the buttes, repeating top to bottom.
constexpr Rgb Beds[4] = {{186, 96, 58}, {198, 112, 68}, {178, 90, 56}, {204, 126, 80}};

class Scene {
public:
    Rgb at(double x, double y) const {
        const double edge = caveEdge(x, y);
        Rgb c = edge < 0 ? outdoors(x, y) : rock(x, y, edge);
        // Darken towards the frame, and to black at the bottom where the room begins.
        const double dx = (x - 112.0) / 140.0;
        const double dy = (y - 55.0) / 90.0;
        c = c * (1.0 - 0.35 * clamp01(dx * dx + dy * dy));
        c = c * (1.0 - smoothstep(88.0, 112.0, y));
        return c;
    }

private:
    Noise rockNoise_{11};
    Noise edgeNoise_{12};
    Noise cloudNoise_{13};
    Noise mesaNoise_{14};
    Noise cliffNoise_{15};
    Noise sandNoise_{16};

    struct Boulder {
        double x, y, r;
    };
    std::vector<Boulder> boulders_ = scatterBoulders();

    static std::vector<Boulder> scatterBoulders() {
        Rng rng(17);
        std::vector<Boulder> out;
        for (int i = 0; i < 26; ++i) {
            const double depth = 0.08 + 0.8 * rng.next() * rng.next();
            out.push_back({rng.range(10, 215), Horizon + depth * (112.0 - Horizon),
                           0.5 + 3.5 * depth * rng.range(0.6, 1.0)});
        }
        return out;
    }

    // Signed distance-like measure to the mouth of the cave: negative inside
    // the opening, positive in the rock, about one unit per shown pixel.
    double caveEdge(double x, double y) const {
        const double cx = 112.0;
        const double cy = 74.0;
        const double a = std::atan2(y - cy, x - cx);
        const double wobble = edgeNoise_.fbm(3.0 + 2.0 * std::cos(a), 3.0 + 2.0 * std::sin(a), 4);
        const double rx = 96.0 * (0.9 + 0.22 * wobble);
        const double ry = 68.0 * (0.9 + 0.22 * wobble);
        const double nx = (x - cx) / rx;
        const double ny = (y - cy) / ry;
        return (std::sqrt(nx * nx + ny * ny) - 1.0) * 70.0;
    }

    Rgb rock(double x, double y, double edge) const {
        const double grain = rockNoise_.fbm(x / 7.0, y / 5.0, 5);
        // Broad sandstone beds, strongly warped, and dark cracks between blocks.
        const double bed = std::sin((y + 14.0 * rockNoise_.fbm(x / 30.0, y / 30.0, 3)) * 0.6);
        const double ridge = 1.0 - std::abs(2.0 * rockNoise_.fbm(x / 16.0 + 40, y / 10.0, 4) - 1.0);
        const double crack = smoothstep(0.9, 0.97, ridge);
        Rgb base{60, 40, 30};
        base = base * (0.55 + 0.8 * grain) * (1.0 + 0.15 * bed) * (1.0 - 0.4 * crack);
        // Warm light from the opening spills onto the nearest rock.
        const double rim = std::exp(-edge / 5.0);
        const Rgb glow{230, 120, 60};
        return base + glow * (0.55 * rim * (0.6 + 0.6 * grain));
    }

    Rgb sky(double x, double y) const {
        Rgb c = ramp({{0.0, {22, 20, 62}},
                      {22.0, {58, 36, 96}},
                      {42.0, {150, 62, 100}},
                      {56.0, {236, 120, 64}},
                      {Horizon, {255, 186, 104}}},
                     y);
        // Streaks of cloud lit pink from below.
        const double density = smoothstep(0.5, 0.72, cloudNoise_.fbm(x / 34.0, y / 3.5, 5)) *
                               smoothstep(8, 24, y) * (1.0 - smoothstep(48, 58, y));
        c = lerp(c, Rgb{246, 150, 126}, density * 0.75);
        // The sun, low and just above the far mesas, with its glow.
        const double d = std::hypot((x - 112.0), (y - 58.0) * 1.6);
        c = c + Rgb{255, 190, 100} * (0.7 * std::exp(-d / 16.0));
        if (d < 6.0)
            c = lerp(c, Rgb{255, 246, 214}, smoothstep(6.0, 4.5, d));
        return c;
    }

    // Height (as Y) of the far flat-topped mesas along x.
    double mesaTop(double x) const {
        const double n = mesaNoise_.fbm(x / 30.0, 0.5, 3);
        return Horizon - 2.0 - 11.0 * smoothstep(0.45, 0.52, n) - 4.0 * smoothstep(0.62, 0.66, n) -
               1.5 * mesaNoise_.fbm(x / 3.0, 7.5, 2);
    }

    // Two buttes in the middle distance, one each side of the sun: flat tops,
    // sheer cliffs that run out into slopes of scree.
    struct Butte {
        double left, right, top, seed;
    };
    static constexpr Butte Buttes[2] = {{22, 60, 38, 1}, {158, 196, 41, 2}};

    double butteTop(const Butte& b, double x) const {
        const double out = std::max(b.left - x, x - b.right);
        const double rim = 1.2 * cliffNoise_.fbm(x / 3.0, b.seed * 7, 3);
        if (out <= 0)
            return b.top + rim;
        const double cliff = std::min(out, 5.0) * 3.0;
        return b.top + rim + cliff + 0.5 * std::max(0.0, out - 5.0);
    }

    bool inButte(double x, double y, double& light) const {
        for (const Butte& b : Buttes) {
            if (y > butteTop(b, x) && y < Horizon + 8) {
                // Lit on the side that faces the sun in the middle.
                const double toSun = b.left < 112 ? x - b.left : b.right - x;
                light = smoothstep(0.0, b.right - b.left + 10, toSun);
                return true;
            }
        }
        return false;
    }

    Rgb butte(double x, double y, double light) const {
        const double warp = 1.5 * cliffNoise_.fbm(x / 14.0, y / 14.0, 3);
        const int bed = static_cast<int>(std::floor((y + warp) / 4.0)) & 3;
        const double grain = cliffNoise_.fbm(x / 3.0, y / 1.2, 4);
        // Rain streaks run down the faces.
        const double streak = cliffNoise_.fbm(x * 1.5, y / 12.0, 3);
        const Rgb c = Beds[bed] * (0.78 + 0.3 * grain) * (0.9 + 0.2 * streak);
        // Shadowed and bluish on the far side, glowing on the near one; hazy
        // with a little of the sky's colour.
        const Rgb lit = lerp(c * 0.4 + Rgb{20, 10, 34}, c * 1.15 + Rgb{20, 8, 0}, light);
        // Darker where the scree meets the plain.
        return lerp(lit, Rgb{190, 100, 90}, 0.12) *
               (1.0 - 0.35 * smoothstep(Horizon, Horizon + 8, y));
    }

    Rgb outdoors(double x, double y) const {
        double light = 0.0;
        if (inButte(x, y, light))
            return butte(x, y, light);
        if (y < Horizon) {
            const double top = mesaTop(x);
            if (y > top) {
                // Hazy in the distance: the sky's colour shows through.
                const Rgb far{110, 58, 86};
                return lerp(far, sky(x, top), 0.35 + 0.25 * (y - top) / (Horizon - top + 0.01));
            }
            return sky(x, y);
        }
        // Desert floor: dunes in long ridges, dusk light fading with distance from the sun.
        const double depth = (y - Horizon) / (112.0 - Horizon);
        const double ridge =
            std::sin(x / 6.0 / (0.3 + depth) + 8.0 * sandNoise_.fbm(x / 30.0, y / 6.0, 3));
        Rgb c = ramp({{0.0, {214, 128, 72}}, {0.35, {168, 88, 52}}, {1.0, {86, 46, 30}}}, depth);
        c = c * (1.0 + 0.12 * ridge * (1.0 - depth));
        const double d = std::abs(x - 112.0) / 60.0;
        c = c + Rgb{120, 70, 30} * (0.35 * std::exp(-d * d) * (1.0 - depth));
        // A dry wash winds from the horizon towards the cave, pale in the middle.
        const double wash = 112.0 + 34.0 * depth * std::sin(depth * 5.0 + 0.6) +
                            3.0 * sandNoise_.fbm(y / 4.0, 3.0, 2);
        const double half = 0.8 + 13.0 * depth;
        const double across = std::abs(x - wash) / half;
        if (across < 1.0)
            c = lerp(c, Rgb{236, 170, 104} * (1.0 - 0.5 * depth),
                     0.6 * smoothstep(1.0, 0.6, across));
        else
            c = c * (1.0 - 0.25 * smoothstep(1.6, 1.0, across));
        // Scattered boulders and scrub, each a dark lump with a lit top.
        for (const Boulder& b : boulders_) {
            const double bx = (x - b.x) / b.r;
            const double by = (y - b.y) / (b.r * 0.55);
            const double r2 = bx * bx + by * by;
            if (r2 < 1.0) {
                c = lerp(Rgb{60, 34, 26}, Rgb{190, 110, 70}, smoothstep(0.2, -0.8, by) * 0.8);
                break;
            }
            // Its shadow stretches away from the sun.
            const double sx = (x - b.x - (b.x - 112.0) * 0.08) / (b.r * 2.2);
            const double sy = (y - b.y - 0.2 * b.r) / (b.r * 0.3);
            if (sx * sx + sy * sy < 1.0)
                c = c * 0.7;
        }
        return c * (0.85 + 0.3 * sandNoise_.fbm(x / 2.0, y / 1.5, 3));
    }
};

} // namespace

QImage photograph() {
    constexpr int Width = 640;
    constexpr int Height = 501;
    const Scene scene;
    const Noise grain(99);
    QImage image(Width, Height, QImage::Format_RGB888);
    for (int py = 0; py < Height; ++py) {
        uchar* line = image.scanLine(py);
        for (int px = 0; px < Width; ++px) {
            // Two samples per pixel smooth the hard edges of the cave mouth.
            Rgb c{0, 0, 0};
            for (int s = 0; s < 2; ++s) {
                const double x = (px + 0.25 + 0.5 * s) * ShownWidth / Width;
                const double y = (py + 0.75 - 0.5 * s) * ShownHeight / Height;
                c = c + scene.at(x, y) * 0.5;
            }
            // Film grain.
            const double n = (grain.hash(px, py) - 0.5) * 10.0;
            const double level = std::max(c.r + c.g + c.b, 1.0) / 600.0;
            const double g = n * std::min(1.0, level * 2.0);
            line[3 * px] = static_cast<uchar>(std::clamp(c.r + g, 0.0, 255.0));
            line[3 * px + 1] = static_cast<uchar>(std::clamp(c.g + g, 0.0, 255.0));
            line[3 * px + 2] = static_cast<uchar>(std::clamp(c.b + g, 0.0, 255.0));
        }
    }
    return image;
}

} // namespace skarrow::draw
