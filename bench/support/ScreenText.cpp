// The text is made of common words in a fixed pseudo-random order, so every
// run of every benchmark sees the same frame.
#include "support/ScreenText.h"

#include "support/ScreenCorpus.h"

#include <cstdint>

namespace kastorel::bench {

namespace {

struct Lines {
    std::string text;
    std::vector<std::string> words;
};

// `lines` lines of about `charactersPerLine` characters each.
Lines paragraph(std::uint32_t& seed, int lines, int charactersPerLine)
{
    Lines result;
    for (int line = 0; line < lines; ++line) {
        std::string text;
        while (static_cast<int>(text.size()) < charactersPerLine) {
            seed = seed * 1664525u + 1013904223u;
            const std::span<const char* const> vocabulary = testing::corpusVocabulary();
            const std::string word = vocabulary[(seed >> 8) % vocabulary.size()];
            if (!text.empty())
                text += ((seed >> 4) % 9 == 0) ? ", " : " ";
            text += word;
            for (std::string& part : testing::wordsOf(word))
                result.words.push_back(std::move(part));
        }
        if (line)
            result.text += '\n';
        result.text += text;
    }
    return result;
}

} // namespace

ScreenFrame screenTextFrame(int width, int height, Theme theme)
{
    std::uint32_t seed = 2024u + static_cast<std::uint32_t>(theme);
    std::vector<testing::TextBlock> blocks;
    std::vector<std::string> words;
    // Columns of text bands, each band in one size; sizes cycle 12..16 px.
    const int sizes[] = { 12, 13, 14, 16 };
    const int columns = width >= 1600 ? 2 : 1;
    const int columnWidth = width / columns;
    int band = 0;
    for (int column = 0; column < columns; ++column) {
        int y = 40;
        while (true) {
            const int size = sizes[band % 4];
            const int lines = 5;
            const int bandHeight = size * 6 / 5 * lines + size * 3;
            if (y + bandHeight > height)
                break;
            const bool dark = theme == Theme::darkBackground || (theme == Theme::mixed && band % 3 == 2);
            // DejaVu Sans averages a little over half its size per character.
            Lines text = paragraph(seed, lines, (columnWidth - 60) * 10 / (size * 6));
            blocks.push_back({ text.text, column * columnWidth + 20, y, size, dark, column * columnWidth,
                (column + 1) * columnWidth - 1 });
            words.insert(words.end(), text.words.begin(), text.words.end());
            y += bandHeight;
            ++band;
        }
    }
    return { testing::renderText(width, height, blocks, 0, theme == Theme::darkBackground), std::move(words) };
}

} // namespace kastorel::bench
