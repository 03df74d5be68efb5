// Draws the icon as a stack of flat shapes in a unit square. Each pixel
// averages 4 × 4 samples, so the edges stay smooth at 22 pixels as at 48.
#include "AppIcon.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kastorel {

namespace {

struct Colour {
    double red, green, blue;
};

// A rectangle with rounded corners, or a circle when the radius is half its
// side. Coordinates are fractions of the icon's side.
struct Shape {
    double left, top, right, bottom, radius;
    Colour colour;

    bool contains(double x, double y) const
    {
        const double nearestX = std::clamp(x, left + radius, right - radius);
        const double nearestY = std::clamp(y, top + radius, bottom - radius);
        const double dx = x - nearestX, dy = y - nearestY;
        return dx * dx + dy * dy <= radius * radius;
    }
};

constexpr Colour kTile { 0.12, 0.35, 0.66 };
constexpr Colour kFrame { 1.0, 1.0, 1.0 };
constexpr Colour kGlass { 0.06, 0.18, 0.34 };
constexpr Colour kRecording { 0.90, 0.22, 0.21 };

// Later shapes lie on top of earlier ones.
constexpr std::array<Shape, 6> kShapes { {
    { 0.00, 0.00, 1.00, 1.00, 0.20, kTile },
    { 0.14, 0.20, 0.86, 0.68, 0.06, kFrame },
    { 0.20, 0.26, 0.80, 0.62, 0.02, kGlass },
    { 0.44, 0.68, 0.56, 0.78, 0.00, kFrame },
    { 0.30, 0.76, 0.70, 0.84, 0.03, kFrame },
    { 0.58, 0.32, 0.72, 0.46, 0.07, kRecording },
} };

constexpr int kSamplesPerSide = 4;

const Shape* topShapeAt(double x, double y)
{
    for (auto shape = kShapes.rbegin(); shape != kShapes.rend(); ++shape) {
        if (shape->contains(x, y))
            return &*shape;
    }
    return nullptr;
}

std::uint8_t toByte(double fraction)
{
    return static_cast<std::uint8_t>(std::lround(std::clamp(fraction, 0.0, 1.0) * 255.0));
}

} // namespace

std::vector<std::uint8_t> IconPixmap::rgba() const
{
    std::vector<std::uint8_t> pixels;
    pixels.reserve(argb.size());
    for (std::size_t pixel = 0; pixel + 3 < argb.size(); pixel += 4) {
        pixels.push_back(argb[pixel + 1]);
        pixels.push_back(argb[pixel + 2]);
        pixels.push_back(argb[pixel + 3]);
        pixels.push_back(argb[pixel]);
    }
    return pixels;
}

IconPixmap drawAppIcon(int size)
{
    IconPixmap icon;
    icon.width = icon.height = std::max(size, 0);
    icon.argb.reserve(static_cast<std::size_t>(icon.width) * icon.height * 4);

    constexpr double samples = kSamplesPerSide * kSamplesPerSide;
    for (int row = 0; row < icon.height; ++row) {
        for (int column = 0; column < icon.width; ++column) {
            double coverage = 0, red = 0, green = 0, blue = 0;
            for (int sy = 0; sy < kSamplesPerSide; ++sy) {
                for (int sx = 0; sx < kSamplesPerSide; ++sx) {
                    const double x = (column + (sx + 0.5) / kSamplesPerSide) / icon.width;
                    const double y = (row + (sy + 0.5) / kSamplesPerSide) / icon.height;
                    if (const Shape* shape = topShapeAt(x, y)) {
                        coverage += 1;
                        red += shape->colour.red;
                        green += shape->colour.green;
                        blue += shape->colour.blue;
                    }
                }
            }
            // Colours are averaged over the covered samples only, so edge
            // pixels keep their colour and fade by alpha alone.
            const double covered = std::max(coverage, 1.0);
            icon.argb.push_back(toByte(coverage / samples));
            icon.argb.push_back(toByte(red / covered));
            icon.argb.push_back(toByte(green / covered));
            icon.argb.push_back(toByte(blue / covered));
        }
    }
    return icon;
}

} // namespace kastorel
