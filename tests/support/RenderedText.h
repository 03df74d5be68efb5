// Frames with real text in them, rendered at test time by ImageMagick with
// the DejaVu fonts, the way a screen shows interface text: a few blocks of
// text, or a whole drawing of flat shapes, rules and text.
#pragma once

#include "Models/CapturedImage.h"

#include <string>
#include <vector>

namespace kastorel::testing {

struct TextBlock {
    std::string text; // may hold several lines
    int x = 10;
    int y = 30; // baseline of the first line
    int pixelSize = 14;
    bool lightOnDark = false;
    // Horizontal extent of the dark panel behind a light-on-dark block on a
    // white page; a right edge of 0 means the frame's right edge.
    int panelLeft = 0;
    int panelRight = 0;
};

enum class Font { sans, sansBold, mono, serif };

// A frame built from filled rectangles, one-pixel outlines and text, drawn
// in order (later shapes cover earlier ones) by one ImageMagick run.
// Coordinates are pixels, corners inclusive; colours are ImageMagick's
// ("#1e1e1e", "white").
class Drawing {
public:
    Drawing(int width, int height, const std::string& background);

    void fill(int left, int top, int right, int bottom, const std::string& colour);
    void outline(int left, int top, int right, int bottom, const std::string& colour);
    // `text` may hold several lines; `baseline` is that of the first line.
    void text(int x, int baseline, int pixelSize, const std::string& colour, const std::string& text,
        Font font = Font::sans);

    // The B, G, R, A frame, with `padding` bytes of junk after each row.
    // Throws std::runtime_error when the renderer fails.
    CapturedImage render(int padding = 0) const;

    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    int m_width;
    int m_height;
    std::vector<std::string> m_arguments;
};

// A B, G, R, A frame of `width` x `height` with the blocks drawn on it, on
// white, or on a dark page when `darkPage`. On a white page a light-on-dark
// block gets a dark panel behind its lines. `padding`
// bytes of junk follow each row. Throws std::runtime_error when the
// renderer fails.
CapturedImage renderText(int width, int height, const std::vector<TextBlock>& blocks, int padding = 0,
    bool darkPage = false);

// The B, G, R, A frame of an image file (PNG, say), rows packed. Throws
// std::runtime_error when ImageMagick cannot read it.
CapturedImage imageFromFile(const std::string& path);

// The words of `text` (letters and digits), in order.
std::vector<std::string> wordsOf(const std::string& text);

// The share of `expected` words found among the words of `recognised`;
// each recognised word counts once.
double shareOfWordsFound(const std::vector<std::string>& expected, const std::string& recognised);

} // namespace kastorel::testing
