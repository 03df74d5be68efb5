// Each screen is laid out by hand after the everyday window it stands for,
// with its words drawn from a fixed list in a fixed pseudo-random order, so
// that every run sees the same pixels. Text is kept clear of edges and of
// other shapes, so every word drawn can be read on screen.
#include "support/ScreenCorpus.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <utility>

namespace kastorel::testing {

namespace {

// A rectangle given by its top-left corner and size in pixels. right() and bottom() are the last
// pixel inside it, matching Drawing's inclusive corners: {10, 20, 5, 3} covers x 10 to 14 and y 20
// to 22.
struct Area {
    int left;
    int top;
    int width;
    int height;
    int right() const { return left + width - 1; }
    int bottom() const { return top + height - 1; }
};

// A drawing that remembers the words drawn on it and deals out words.
class Screen {
public:
    // The seed drives every word and number the layouts ask for. The same seed with the same
    // sequence of calls gives the same frame and the same word list.
    Screen(int width, int height, const std::string& background, std::uint32_t seed)
        : m_drawing(width, height, background)
        , m_seed(seed)
    {
    }

    // Turns the area into the inclusive corners that Drawing takes.
    void fill(const Area& area, const std::string& colour)
    {
        m_drawing.fill(area.left, area.top, area.right(), area.bottom(), colour);
    }
    void outline(const Area& area, const std::string& colour)
    {
        m_drawing.outline(area.left, area.top, area.right(), area.bottom(), colour);
    }
    // Every word drawn is also recorded, in drawing order, as the text the screen is expected to
    // show. Fills and outlines add no words.
    void text(int x, int baseline, int size, const std::string& colour, const std::string& text, Font font = Font::sans)
    {
        m_drawing.text(x, baseline, size, colour, text, font);
        for (std::string& word : wordsOf(text))
            m_words.push_back(std::move(word));
    }

    // Steps a 32-bit linear congruential generator that wraps at 2^32, and drops its eight lowest
    // bits, which repeat with short periods in such a generator, before reducing modulo below.
    // below must be at least 1.
    std::uint32_t next(std::uint32_t below)
    {
        m_seed = m_seed * 1664525u + 1013904223u;
        return (m_seed >> 8) % below;
    }
    // One vocabulary entry chosen by next, which advances the generator once per call.
    std::string word()
    {
        const std::span<const char* const> vocabulary = corpusVocabulary();
        return vocabulary[next(static_cast<std::uint32_t>(vocabulary.size()))];
    }
    // Only an ASCII lowercase first letter is changed, so "2024" and "Monday" come back as they
    // are.
    std::string capitalised()
    {
        std::string w = word();
        if (w[0] >= 'a' && w[0] <= 'z')
            w[0] = static_cast<char>(w[0] - 'a' + 'A');
        return w;
    }
    // Words separated by spaces (now and then a comma), at most `characters`
    // long and at least one word.
    std::string phrase(int characters)
    {
        // The first word is kept even if it alone is longer than characters. Each later word costs
        // two generator steps, separator and word, and the first one that would overflow ends the
        // phrase unused.
        std::string text = word();
        while (true) {
            // One chance in nine of a comma.
            const std::string separator = next(9) == 0 ? ", " : " ";
            const std::string candidate = word();
            if (static_cast<int>(text.size() + separator.size() + candidate.size()) > characters)
                return text;
            text += separator + candidate;
        }
    }
    // A decimal number in [0, below): number(10) gives one digit.
    std::string number(std::uint32_t below) { return std::to_string(next(below)); }

    // Callable only on an rvalue, so a Screen is finished once: the frame is rendered and the
    // recorded words are moved out beside it.
    CorpusScreen finish(std::string name) &&
    {
        return { std::move(name), m_drawing.render(), std::move(m_words) };
    }

private:
    Drawing m_drawing;
    std::uint32_t m_seed;
    std::vector<std::string> m_words;
};

// Characters of `size` pixels that fit in `width`: DejaVu Sans averages
// under 0.6 of its size a character, the monospaced face is 0.6 exactly.
int charactersIn(int width, int size, Font font = Font::sans)
{
    // Advance per character as a fraction of the pixel size, with bold the widest. A 300-pixel box
    // at size 15 in the regular face holds 300 / 9.3 = 32 characters, and the result is never
    // below 1.
    const double advance = font == Font::sansBold ? 0.68 : font == Font::mono ? 0.61 : 0.62;
    return std::max(1, static_cast<int>(width / (size * advance)));
}

int textWidth(const std::string& text, int size, Font font = Font::sans)
{
    const double advance = font == Font::sansBold ? 0.68 : font == Font::mono ? 0.61 : 0.62;
    // An estimate rounded down, plus one pixel: "Apply" at 13 pixels is 5 * 13 * 0.62 = 40.3, so
    // 41.
    return static_cast<int>(text.size() * size * advance) + 1;
}

// A button: a bordered face with its label centred.
void button(Screen& s, int x, int y, const std::string& label, bool primary)
{
    // At least 88 wide, otherwise the label plus 14 pixels on each side. buttonWidth repeats this
    // formula, and the two must agree for the right-aligned button rows in borderedForm and dialog
    // to line up.
    const int width = std::max(88, textWidth(label, 13) + 28);
    if (primary) {
        s.fill({ x, y, width, 30 }, "#0078d4");
    } else {
        s.fill({ x, y, width, 30 }, "#e1e1e1");
        s.outline({ x, y, width, 30 }, "#adadad");
    }
    // The label is centred by its estimated width and nudged 2 pixels right. A baseline 20 pixels
    // down keeps the 13-pixel text inside the 30-pixel face.
    s.text(x + (width - textWidth(label, 13)) / 2 + 2, y + 20, 13, primary ? "white" : "#1b1b1b", label);
}

int buttonWidth(const std::string& label)
{
    return std::max(88, textWidth(label, 13) + 28);
}

// Always 30 pixels high across the area's full width. The title is a phrase of at most 40
// characters.
void titleBar(Screen& s, const Area& area, const std::string& background, const std::string& ink)
{
    s.fill({ area.left, area.top, area.width, 30 }, background);
    s.text(area.left + 12, area.top + 20, 13, ink, s.phrase(40));
}

// Fills the area from the top down until the next line would pass its bottom, in blocks of 3 to 5
// lines separated by one size of space. With headings, every even block (0, 2, ...) opens with a
// bold heading about half a line long.
void paragraphs(Screen& s, const Area& area, int size, const std::string& ink, bool headings)
{
    // Lines sit 1.5 sizes apart: 21 pixels at size 14.
    const int lineHeight = size * 3 / 2;
    int y = area.top + size + 4;
    int block = 0;
    while (true) {
        if (headings && block % 2 == 0) {
            // A heading needs 40 pixels clear above the bottom, or the whole fill stops there.
            if (y + 40 > area.bottom())
                return;
            s.text(area.left, y + 6, size + 4, ink, s.phrase(charactersIn(area.width, size + 4, Font::sansBold) / 2),
                Font::sansBold);
            y += lineHeight + 14;
        }
        const int lines = 3 + static_cast<int>(s.next(3));
        for (int line = 0; line < lines; ++line) {
            if (y > area.bottom())
                return;
            // Two characters below the estimate, leaving room for words wider than the average
            // advance.
            s.text(area.left, y, size, ink, s.phrase(charactersIn(area.width, size) - 2));
            y += lineHeight;
        }
        y += size;
        ++block;
    }
}

// A word-processor window: a title bar, a 36-pixel menu strip, then a centred white page at most
// 1100 wide with a bold title and headed paragraphs inset 60 pixels on each side.
void lightDocument(Screen& s, const Area& a)
{
    s.fill(a, "#e9e9e9");
    titleBar(s, a, "#dcdcdc", "#222222");
    s.fill({ a.left, a.top + 30, a.width, 36 }, "#f7f7f7");
    int x = a.left + 14;
    for (const char* menu : { "File", "Edit", "View", "Insert", "Format", "Tools", "Table", "Help" }) {
        s.text(x, a.top + 53, 13, "#333333", menu);
        x += textWidth(menu, 13) + 22;
    }
    // On a 1920-wide area the page is 1100 wide, with (1920 - 1100) / 2 = 410 pixels on each side.
    const int pageWidth = std::min(1100, a.width - 80);
    const Area page { a.left + (a.width - pageWidth) / 2, a.top + 84, pageWidth, a.height - 96 };
    s.fill(page, "white");
    s.text(page.left + 60, page.top + 64, 26, "#111111", s.phrase(charactersIn(pageWidth - 120, 26, Font::sansBold)),
        Font::sansBold);
    paragraphs(s, { page.left + 60, page.top + 96, page.width - 120, page.height - 130 }, 15, "#222222", true);
}

// A run of code text in one colour. codeLine returns the runs of one line, which are drawn side by
// side.
struct Segment {
    std::string text;
    const char* colour;
};

// Picks one of six line shapes with next(6). Identifiers are a word followed by a capitalised
// word, as in "fileSearch"; case 3 is a comment drawn as a single run.
std::vector<Segment> codeLine(Screen& s)
{
    const auto name = [&] { return s.word() + s.capitalised(); };
    switch (s.next(6)) {
    case 0:
        return { { "if", "#c586c0" }, { " (" + name() + " == " + name() + ") {", "#9cdcfe" } };
    case 1:
        return { { "return ", "#c586c0" }, { name() + "(", "#dcdcaa" }, { name() + ", " + s.number(500) + ");", "#d4d4d4" } };
    case 2:
        return { { "const auto ", "#569cd6" }, { name() + " = " + name() + "." + s.word() + "();", "#d4d4d4" } };
    case 3:
        return { { "// " + s.phrase(48), "#6a9955" } };
    case 4:
        return { { "std::string ", "#4ec9b0" }, { name() + " = ", "#d4d4d4" }, { "\"" + s.phrase(30) + "\";", "#ce9178" } };
    default:
        return { { "for (int ", "#569cd6" }, { s.word() + " = 0; " + s.word() + " < " + s.number(64) + "; ++" + s.word() + ")",
                     "#d4d4d4" } };
    }
}

// A dark editor with four tabs, numbered lines of coloured code and a status bar along the bottom.
void darkCodeEditor(Screen& s, const Area& a)
{
    s.fill(a, "#1e1e1e");
    s.fill({ a.left, a.top, a.width, 35 }, "#252526");
    // Tabs are 190 apart and 189 wide, leaving a one-pixel gap. Only the first tab gets the editor
    // background.
    for (int tab = 0; tab < 4; ++tab) {
        const Area place { a.left + tab * 190, a.top, 189, 35 };
        if (tab == 0)
            s.fill(place, "#1e1e1e");
        s.text(place.left + 14, a.top + 23, 13, tab == 0 ? "#ffffff" : "#969696", s.word() + "." + (tab % 2 ? "h" : "cpp"));
    }
    const int size = 14;
    const int lineHeight = 19;
    // The width of one monospaced character at size 14, about 8.43 pixels. Each run is placed at
    // the previous run's start plus its length times this width, so runs join end to end.
    const double advance = 0.6021 * size;
    // Line numbers start somewhere from 1 to 200 and rise by one per line.
    int number = 1 + static_cast<int>(s.next(200));
    int indent = 1;
    // Stops 34 pixels above the bottom, so the code stays clear of the 22-pixel status bar.
    for (int y = a.top + 35 + 20; y < a.bottom() - 34; y += lineHeight, ++number) {
        const std::string digits = std::to_string(number);
        // Right-aligns the number to end at left + 56: three digits start 56 - 25 = 31 pixels in.
        s.text(a.left + 56 - static_cast<int>(digits.size() * advance), y, size, "#858585", digits, Font::mono);
        // Indent comes in levels of four characters. The first line has one level; later lines
        // have 1 to 3.
        double x = a.left + 80 + indent * 4 * advance;
        for (const Segment& segment : codeLine(s)) {
            s.text(static_cast<int>(x), y, size, segment.colour, segment.text, Font::mono);
            x += segment.text.size() * advance;
        }
        indent = 1 + static_cast<int>(s.next(3));
    }
    s.fill({ a.left, a.bottom() - 21, a.width, 22 }, "#007acc");
    s.text(a.left + 12, a.bottom() - 6, 12, "white",
        "Ln " + s.number(400) + ", Col " + s.number(80) + "    Spaces 4    UTF-8    " + s.capitalised());
}

// A terminal: a title bar, then prompts, each followed by a few lines of git log, ls or make
// output. This continues until fewer than three lines of room are left, and it ends with an empty
// prompt.
void terminal(Screen& s, const Area& a)
{
    s.fill(a, "#0c0c0c");
    s.fill({ a.left, a.top, a.width, 30 }, "#2d2d2d");
    s.text(a.left + a.width / 2 - 110, a.top + 20, 13, "#dddddd", "dev@workstation: ~/project");
    const int size = 14;
    const int lineHeight = 18;
    const double advance = 0.6021 * size;
    // The character columns that fit after a 40-pixel margin. ls output uses at most 120 of them.
    const int columns = static_cast<int>((a.width - 40) / advance);
    int y = a.top + 30 + 22;
    // Draws one line of coloured runs from the left margin, then moves y down a line. Prompts and
    // all output go through it.
    const auto line = [&](std::vector<Segment> segments) {
        double x = a.left + 12;
        for (const Segment& segment : segments) {
            s.text(static_cast<int>(x), y, size, segment.colour, segment.text, Font::mono);
            x += segment.text.size() * advance;
        }
        y += lineHeight;
    };
    const auto prompt = [&](const std::string& command) {
        line({ { "dev@workstation", "#8ae234" }, { ":", "#d3d7cf" }, { "~/project", "#729fcf" }, { "$ " + command, "#d3d7cf" } });
    };
    const char* hex = "0123456789abcdef";
    while (y < a.bottom() - 3 * lineHeight) {
        switch (s.next(3)) {
        case 0:
            prompt("git log --oneline -5");
            // Each output loop also stops once y comes within a line of the bottom, so a block may
            // be cut short.
            for (int i = 0; i < 5 && y < a.bottom() - lineHeight; ++i) {
                std::string hash;
                // A seven-character hex string, one generator step per character.
                for (int c = 0; c < 7; ++c)
                    hash += hex[s.next(16)];
                line({ { hash + " ", "#c4a000" }, { s.capitalised() + " " + s.phrase(50), "#d3d7cf" } });
            }
            break;
        case 1: {
            prompt("ls");
            for (int row = 0; row < 3 && y < a.bottom() - lineHeight; ++row) {
                std::string text;
                // Names are padded to 24 characters. At 1920 wide, columns is 223, capped at 120,
                // so each row holds 5 names (starts 0, 24, 48, 72, 96).
                for (int column = 0; column + 24 <= std::min(columns, 120); column += 24) {
                    std::string name = s.word() + (s.next(2) ? ".txt" : "");
                    name.resize(24, ' ');
                    text += name;
                }
                line({ { text, "#d3d7cf" } });
            }
            break;
        }
        default:
            prompt("make " + s.word());
            for (int i = 0; i < 4 && y < a.bottom() - lineHeight; ++i) {
                // Progress reads 10%, 30%, 50% and 70%.
                line({ { std::string("[").append(std::to_string(10 + 20 * i)).append("%] "), "#d3d7cf" },
                    { "Building object " + s.word() + "/" + s.word() + ".o", "#8ae234" } });
            }
        }
    }
    prompt("");
}

// A file manager in small type: a menu row, an indented folder tree, a striped four-column file
// list and a properties panel, with a status bar below.
void smallUiText(Screen& s, const Area& a)
{
    s.fill(a, "#f3f3f3");
    int x = a.left + 10;
    for (const char* menu : { "File", "Edit", "View", "Go", "Bookmarks", "Tools", "Window", "Help" }) {
        s.text(x, a.top + 16, 11, "#1b1b1b", menu);
        x += textWidth(menu, 11) + 18;
    }
    // Folder tree.
    for (int y = a.top + 52, item = 0; y < a.bottom() - 30; y += 20, ++item)
        s.text(a.left + 14 + 14 * static_cast<int>(s.next(3)), y, 12, "#1b1b1b", s.capitalised());
    // File list: a header and striped rows.
    const Area list { a.left + 240, a.top + 30, a.width - 240 - 330, a.height - 60 };
    s.fill(list, "white");
    // Fixed column starts. On a 1920 area the list is 1920 - 240 - 330 = 1350 wide, so all four
    // columns fit.
    const int columnX[] = { list.left + 10, list.left + 340, list.left + 520, list.left + 700 };
    const char* headers[] = { "Name", "Date modified", "Type", "Size" };
    for (int c = 0; c < 4; ++c)
        s.text(columnX[c], list.top + 16, 11, "#4c4c4c", headers[c]);
    int row = 0;
    for (int y = list.top + 40; y < list.bottom() - 6; y += 20, ++row) {
        // Odd rows get a pale stripe, drawn before the row's text so the text stays on top. Rows
        // 0, 3, 6 and so on use 10-pixel type.
        if (row % 2)
            s.fill({ list.left, y - 14, list.width, 20 }, "#f7f7f7");
        const int size = row % 3 == 0 ? 10 : 11;
        s.text(columnX[0], y, size, "#1b1b1b", s.word() + "_" + s.word() + ".txt");
        s.text(columnX[1], y, size, "#5c5c5c",
            "2024-0" + std::to_string(1 + s.next(9)) + "-1" + s.number(10) + " 1" + s.number(10) + ":4" + s.number(10));
        s.text(columnX[2], y, size, "#5c5c5c", s.capitalised() + " file");
        s.text(columnX[3], y, size, "#5c5c5c", s.number(900) + " KB");
    }
    // Properties panel.
    const Area panel { a.right() - 320, a.top + 30, 310, a.height - 60 };
    // The panel is 310 wide and starts 320 from the right edge. Each line is a label, a colon and
    // a phrase of up to 26 characters.
    for (int y = panel.top + 20; y < panel.bottom() - 10; y += 22)
        s.text(panel.left + 10, y, 12, "#1b1b1b", s.capitalised() + ": " + s.phrase(26));
    s.fill({ a.left, a.bottom() - 19, a.width, 20 }, "#e6e6e6");
    s.text(a.left + 10, a.bottom() - 6, 10, "#333333", s.number(300) + " items, " + s.number(20) + " selected, " + s.phrase(40));
}

// A page with a bold title, a long line of text and two ruled tables side by side. dark changes
// only the colours.
void ruledTable(Screen& s, const Area& a, bool dark)
{
    const std::string page = dark ? "#1e1e1e" : "white";
    const std::string ink = dark ? "#d4d4d4" : "#1b1b1b";
    const std::string rule = dark ? "#6e6e6e" : "black";
    const std::string header = dark ? "#2d2d2d" : "#eeeeee";
    s.fill(a, page);
    s.text(a.left + 40, a.top + 50, 22, ink, s.phrase(40), Font::sansBold);
    s.text(a.left + 40, a.top + 80, 13, ink, s.phrase(120));
    // Draws one table of the given column widths starting at left: a header band, as many 26-pixel
    // rows as fit, then one-pixel rules on every row and column edge, drawn after the text.
    const auto table = [&](int left, const std::vector<int>& widths) {
        const int rowHeight = 26;
        const int top = a.top + 104;
        // Rows that fit above a 20-pixel bottom margin. Row 0 is the header, drawn in bold.
        int rows = (a.bottom() - 20 - top) / rowHeight;
        int right = left;
        for (int width : widths)
            right += width;
        s.fill({ left, top, right - left, rowHeight }, header);
        for (int row = 0; row < rows; ++row) {
            int x = left;
            for (std::size_t column = 0; column < widths.size(); ++column) {
                const int characters = charactersIn(widths[column] - 16, 13, row == 0 ? Font::sansBold : Font::sans);
                // The first column gets a capitalised word and a word, and the last gets a number
                // such as 4210.37. Other columns get a phrase sized to the cell less 8 pixels of
                // padding on each side.
                std::string cell = column == 0 ? s.capitalised() + " " + s.word()
                    : column + 1 == widths.size() ? s.number(9000) + "." + s.number(90)
                                                  : s.phrase(characters);
                s.text(x + 8, top + row * rowHeight + 18, 13, ink, cell, row == 0 ? Font::sansBold : Font::sans);
                x += widths[column];
            }
        }
        const int bottom = top + rows * rowHeight;
        for (int row = 0; row <= rows; ++row)
            s.fill({ left, top + row * rowHeight, right - left + 1, 1 }, rule);
        // column runs one past the last column, so a table of n columns gets n + 1 vertical rules,
        // the last on its right edge.
        for (int x = left, column = 0; column <= static_cast<int>(widths.size()); ++column) {
            s.fill({ x, top, 1, bottom - top + 1 }, rule);
            if (column < static_cast<int>(widths.size()))
                x += widths[column];
        }
    };
    // Both tables share the width inside 40-pixel margins. The first takes 63% of it; the second
    // starts at 66% and takes 34%, leaving a 3% gap.
    const int space = a.width - 80;
    table(a.left + 40, { space * 14 / 100, space * 26 / 100, space * 14 / 100, space * 9 / 100 });
    table(a.left + 40 + space * 66 / 100, { space * 12 / 100, space * 22 / 100 });
}

// A settings dialog: two bordered groups of fields side by side, a wide group below them and a
// right-aligned row of four buttons, the last of them primary.
void borderedForm(Screen& s, const Area& a)
{
    s.fill(a, "#f0f0f0");
    titleBar(s, a, "white", "#1b1b1b");
    // A bordered box whose bold title sits on its top edge: a patch of the dialog colour behind
    // the title breaks the border there. Fields are 40 apart, and fields 3, 7 and so on are
    // checkboxes with a label instead of labelled inputs.
    const auto group = [&](const Area& box, int fields) {
        s.outline(box, "#c8c8c8");
        const std::string title = s.capitalised() + " " + s.word();
        s.fill({ box.left + 10, box.top - 8, textWidth(title, 14, Font::sansBold) + 8, 16 }, "#f0f0f0");
        s.text(box.left + 14, box.top + 5, 14, "#1b1b1b", title, Font::sansBold);
        for (int field = 0; field < fields; ++field) {
            const int y = box.top + 28 + field * 40;
            if (field % 4 == 3) {
                s.fill({ box.left + 20, y + 6, 14, 14 }, "white");
                s.outline({ box.left + 20, y + 6, 14, 14 }, "#333333");
                s.text(box.left + 44, y + 18, 13, "#1b1b1b", s.capitalised() + " " + s.phrase(30));
                continue;
            }
            s.text(box.left + 20, y + 18, 13, "#1b1b1b", s.capitalised() + " " + s.word());
            const Area input { box.left + 200, y, box.width - 230, 26 };
            s.fill(input, "white");
            s.outline(input, "#7a7a7a");
            s.text(input.left + 7, y + 18, 13, "#1b1b1b", s.phrase(charactersIn(input.width - 20, 13)));
        }
    };
    const int columnWidth = (a.width - 120) / 2;
    // As many 40-pixel fields as fit in half of the height less 260, with at least 3. A height of
    // 1080 gives (820 / 2) / 40 = 10.
    const int fields = std::max(3, (a.height - 260) / 2 / 40);
    group({ a.left + 40, a.top + 70, columnWidth, fields * 40 + 30 }, fields);
    group({ a.left + 80 + columnWidth, a.top + 70, columnWidth, fields * 40 + 30 }, fields);
    const int secondTop = a.top + 70 + fields * 40 + 60;
    // The lower group takes whatever room is left above the buttons, with at least 2 fields. With
    // 10 fields above, secondTop is 530 and (1079 - 80 - 530 - 30) / 40 gives 10.
    const int secondFields = std::max(2, (a.bottom() - 80 - secondTop - 30) / 40);
    group({ a.left + 40, secondTop, a.width - 80, secondFields * 40 + 30 }, secondFields);
    // The dialog's buttons, right-aligned.
    const std::vector<std::pair<std::string, bool>> buttons
        = { { s.capitalised(), false }, { s.capitalised(), false }, { "Apply", false }, { "Save " + s.word(), true } };
    // Buttons are placed right to left from 40 pixels inside the edge. Each moves left by its own
    // width plus a 10-pixel gap, so the last button in the list ends up rightmost.
    int x = a.right() - 40;
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
        x -= buttonWidth(it->first);
        button(s, x, a.bottom() - 50, it->first, it->second);
        x -= 10;
    }
}

// A dark file sidebar, at most 320 wide or a quarter of the width, beside a white page holding a
// bold title and paragraphs at most 1000 wide.
void splitSidebar(Screen& s, const Area& a)
{
    const int sidebar = std::min(320, a.width / 4);
    s.fill({ a.left, a.top, sidebar, a.height }, "#252526");
    s.fill({ a.left + sidebar, a.top, a.width - sidebar, a.height }, "white");
    s.text(a.left + 20, a.top + 26, 11, "#bbbbbb", "EXPLORER", Font::sansBold);
    int item = 0;
    for (int y = a.top + 58; y < a.bottom() - 12; y += 24, ++item) {
        // Items 0, 9, 18 and so on are bold section headings. Item 5 gets a highlight band behind
        // it.
        if (item % 9 == 0) {
            s.text(a.left + 14, y, 12, "#bbbbbb", s.capitalised() + " " + s.word(), Font::sansBold);
            continue;
        }
        if (item == 5)
            s.fill({ a.left, y - 17, sidebar, 24 }, "#37373d");
        s.text(a.left + 30 + 12 * static_cast<int>(s.next(2)), y, 13, "#cccccc", s.word() + "_" + s.word() + ".md");
    }
    const Area page { a.left + sidebar + 60, a.top + 40, a.width - sidebar - 120, a.height - 60 };
    s.text(page.left, page.top + 24, 24, "#111111", s.phrase(charactersIn(page.width, 24, Font::sansBold) - 4),
        Font::sansBold);
    paragraphs(s, { page.left, page.top + 56, std::min(page.width, 1000), page.height - 70 }, 15, "#24292e", true);
}

// A desktop with icons, a document window and, in front, a dialog with a shadow, all above a task
// bar.
void dialog(Screen& s, const Area& a)
{
    s.fill(a, "#3a6ea5");
    // Desktop icons with their labels.
    for (int i = 0, y = a.top + 30; y < a.bottom() - 140; ++i, y += 96) {
        s.fill({ a.left + 34, y, 44, 40 }, i % 2 ? "#f2c14e" : "#e8e8e8");
        const std::string label = s.capitalised();
        s.text(a.left + 56 - textWidth(label, 12) / 2, y + 60, 12, "white", label);
    }
    // A document window beside the dialog.
    const Area window { a.left + 160, a.top + 60, std::min(900, a.width / 2 - 100), a.height - 180 };
    s.fill(window, "white");
    s.outline(window, "#707070");
    titleBar(s, window, "#f0f0f0", "#1b1b1b");
    paragraphs(s, { window.left + 30, window.top + 60, window.width - 60, window.height - 80 }, 14, "#1b1b1b", false);
    // The dialog, with a soft shadow.
    const Area box { a.left + a.width / 2 + 120, a.top + a.height / 3, std::min(560, a.width / 2 - 160), 240 };
    // The shadow is the box shifted 4 pixels right and down. It is drawn first, so the box covers
    // all of it but a 4-pixel strip along the right and bottom.
    s.fill({ box.left + 4, box.top + 4, box.width, box.height }, "#2c5580");
    s.fill(box, "white");
    s.outline(box, "#888888");
    titleBar(s, box, "#f0f0f0", "#1b1b1b");
    // Both lines are sized to the box less 30 pixels of margin on each side. The first gets 10
    // characters less room because a capitalised word goes in front.
    s.text(box.left + 24, box.top + 66, 14, "#1b1b1b", s.capitalised() + " " + s.phrase(charactersIn(box.width - 60, 14) - 10));
    s.text(box.left + 24, box.top + 90, 14, "#1b1b1b", s.phrase(charactersIn(box.width - 60, 14)));
    s.fill({ box.left + 24, box.top + 120, 14, 14 }, "white");
    s.outline({ box.left + 24, box.top + 120, 14, 14 }, "#333333");
    s.text(box.left + 48, box.top + 132, 13, "#1b1b1b", "Do not ask " + s.word() + " again");
    // The same right-to-left placement as borderedForm, so Save, the primary button, is rightmost.
    int x = box.right() - 20;
    const std::vector<std::pair<std::string, bool>> buttons = { { "Save", true }, { "Discard", false }, { "Cancel", false } };
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
        x -= buttonWidth(it->first);
        button(s, x, box.bottom() - 50, it->first, it->second);
        x -= 10;
    }
    // Task bar.
    s.fill({ a.left, a.bottom() - 39, a.width, 40 }, "#202020");
    // Five task names left to right, each spaced by its estimated width plus 40.
    x = a.left + 60;
    for (int i = 0; i < 5; ++i) {
        const std::string name = s.capitalised();
        s.text(x, a.bottom() - 14, 12, "white", name);
        x += textWidth(name, 12) + 40;
    }
    s.text(a.right() - 110, a.bottom() - 14, 12, "white", "1" + s.number(10) + ":4" + s.number(10) + " PM");
}

// A browser window: tabs, an address bar, a site header, a banner with a button, rows of three
// cards and a column of tags, with a footer below.
void webPage(Screen& s, const Area& a)
{
    s.fill(a, "#f5f5f5");
    s.fill({ a.left, a.top, a.width, 40 }, "#dee1e6");
    for (int tab = 0; tab < 3; ++tab) {
        const Area place { a.left + 8 + tab * 240, a.top + 6, 232, 34 };
        s.fill(place, tab == 0 ? "white" : "#dee1e6");
        s.text(place.left + 14, place.top + 22, 12, "#3c4043", s.capitalised() + " " + s.word() + " " + s.word());
    }
    s.fill({ a.left, a.top + 40, a.width, 44 }, "white");
    const Area address { a.left + 120, a.top + 47, std::min(900, a.width - 240), 30 };
    s.fill(address, "#f1f3f4");
    s.text(address.left + 16, address.top + 20, 14, "#202124",
        "https://www." + s.word() + ".org/" + s.word() + "/" + s.word());
    // The site's own bar.
    s.fill({ a.left, a.top + 84, a.width, 52 }, "#2b579a");
    s.text(a.left + 40, a.top + 118, 20, "white", s.capitalised() + " " + s.capitalised(), Font::sansBold);
    int x = a.left + 360;
    // Up to six header links, stopping once x comes within 160 of the right edge.
    for (int i = 0; i < 6 && x < a.right() - 160; ++i) {
        const std::string link = s.capitalised();
        s.text(x, a.top + 116, 14, "white", link);
        x += textWidth(link, 14) + 34;
    }
    // A banner.
    s.fill({ a.left, a.top + 136, a.width, 150 }, "#fff4d6");
    s.text(a.left + 60, a.top + 196, 30, "#222222", s.phrase(charactersIn(a.width - 400, 30, Font::sansBold)), Font::sansBold);
    s.text(a.left + 60, a.top + 232, 16, "#444444", s.phrase(charactersIn(a.width - 400, 16)));
    s.fill({ a.right() - 260, a.top + 186, 180, 44 }, "#e8710a");
    s.text(a.right() - 236, a.top + 214, 15, "white", s.capitalised() + " now");
    // Cards.
    const int aside = 300;
    // Three cards across, sharing the width left after the 300-pixel tag column, 60 of margin and
    // two 24-pixel gaps. A width of 1920 gives (1920 - 408) / 3 = 504.
    const int cardWidth = (a.width - aside - 60 - 2 * 24) / 3;
    // Rows are 250 apart, and a row of 230-pixel cards is drawn only if it ends above the 70
    // pixels kept for the footer.
    for (int row = 0; a.top + 310 + row * 250 + 230 < a.bottom() - 70; ++row) {
        for (int column = 0; column < 3; ++column) {
            const Area card { a.left + 30 + column * (cardWidth + 24), a.top + 310 + row * 250, cardWidth, 230 };
            s.fill(card, "white");
            s.outline(card, "#dddddd");
            s.text(card.left + 18, card.top + 34, 17, "#1a0dab", s.phrase(charactersIn(card.width - 40, 17, Font::sansBold)),
                Font::sansBold);
            for (int line = 0; line < 4; ++line)
                s.text(card.left + 18, card.top + 70 + line * 24, 14, "#555555", s.phrase(charactersIn(card.width - 40, 14)));
            s.text(card.left + 18, card.top + 200, 13, "#1a0dab", "Read more");
        }
    }
    // Tags beside the cards.
    const int asideLeft = a.right() - aside + 10;
    s.text(asideLeft, a.top + 330, 16, "#222222", "Popular " + s.word(), Font::sansBold);
    // Tags every 40 pixels until 110 above the bottom. Each sits on a pill sized to its estimated
    // width plus 12 on each side.
    for (int i = 0, y = a.top + 350; y < a.bottom() - 110; ++i, y += 40) {
        const std::string tag = s.word();
        s.fill({ asideLeft, y, textWidth(tag, 13) + 24, 28 }, "#e8f0fe");
        s.text(asideLeft + 12, y + 19, 13, "#1967d2", tag);
    }
    s.fill({ a.left, a.bottom() - 59, a.width, 60 }, "#333333");
    s.text(a.left + 40, a.bottom() - 24, 12, "#bbbbbb", s.phrase(charactersIn(a.width - 80, 12) - 8));
}

// A spreadsheet: a menu row, a formula bar, a grid of 120 by 22 pixel cells with column letters
// and row numbers, and sheet tabs at the bottom.
void spreadsheet(Screen& s, const Area& a)
{
    s.fill(a, "white");
    s.fill({ a.left, a.top, a.width, 60 }, "#f3f3f3");
    int x = a.left + 14;
    for (const char* menu : { "File", "Home", "Insert", "Page Layout", "Formulas", "Data", "Review", "View" }) {
        s.text(x, a.top + 24, 13, "#1b1b1b", menu);
        x += textWidth(menu, 13) + 26;
    }
    const Area formula { a.left + 100, a.top + 34, a.width - 120, 22 };
    s.fill(formula, "white");
    s.outline(formula, "#c6c6c6");
    s.text(a.left + 14, a.top + 50, 13, "#1b1b1b", "B" + s.number(9) + "1");
    s.text(formula.left + 8, formula.top + 16, 13, "#1b1b1b", "=SUM(" + s.word() + ")");
    const int top = a.top + 66;
    const int rowHeight = 22;
    const int cellWidth = 120;
    const int gutter = 44;
    // Only whole columns: 1920 less the 44-pixel number gutter holds 15.
    const int columns = (a.width - gutter) / cellWidth;
    const int rows = (a.bottom() - 40 - top) / rowHeight;
    s.fill({ a.left, top, a.width, rowHeight }, "#f3f3f3");
    s.fill({ a.left, top, gutter, rows * rowHeight }, "#f3f3f3");
    for (int column = 0; column < columns; ++column) {
        // A column past Z would wrap round to A.
        const std::string letter(1, static_cast<char>('A' + column % 26));
        s.text(a.left + gutter + column * cellWidth + cellWidth / 2 - 4, top + 16, 12, "#444444", letter);
    }
    // Row 0 is the letter header, so numbering starts at row 1, which holds bold capitalised
    // headings. Column 0 holds words and the other columns hold numbers.
    for (int row = 1; row < rows; ++row) {
        const std::string number = std::to_string(row);
        s.text(a.left + gutter / 2 - textWidth(number, 12) / 2, top + row * rowHeight + 16, 12, "#444444", number);
        for (int column = 0; column < columns; ++column) {
            // Three chances in ten that a cell stays empty.
            if (s.next(10) < 3)
                continue;
            const int cx = a.left + gutter + column * cellWidth;
            const std::string value = row == 1 ? s.capitalised()
                : column == 0                  ? s.word()
                                               : s.number(9000) + "." + s.number(90);
            s.text(cx + 6, top + row * rowHeight + 16, 13, "#1b1b1b", value, row == 1 ? Font::sansBold : Font::sans);
        }
    }
    // Grid lines are one pixel wide and drawn after the text, on every row and column edge.
    for (int row = 0; row <= rows; ++row)
        s.fill({ a.left, top + row * rowHeight, a.width, 1 }, "#d4d4d4");
    for (int column = 0; column <= columns; ++column)
        s.fill({ a.left + gutter + column * cellWidth, top, 1, rows * rowHeight }, "#d4d4d4");
    s.fill({ a.left, a.bottom() - 29, a.width, 30 }, "#f3f3f3");
    x = a.left + 60;
    for (int i = 0; i < 4; ++i) {
        const std::string sheet = s.capitalised();
        s.text(x, a.bottom() - 10, 13, i == 0 ? "#107c41" : "#444444", sheet, i == 0 ? Font::sansBold : Font::sans);
        // Tabs are spaced by their bold width even when drawn in the regular face.
        x += textWidth(sheet, 13, Font::sansBold) + 30;
    }
}

// A mail client: a 240-wide folder column, a 620-wide message list with the third message
// selected, and a reading pane with a subject, a sender line and paragraphs.
void mailList(Screen& s, const Area& a)
{
    s.fill(a, "white");
    s.fill({ a.left, a.top, 240, a.height }, "#f0f0f0");
    for (int y = a.top + 40, i = 0; y < a.bottom() - 20; y += 30, ++i)
        s.text(a.left + 24, y, 14, "#1b1b1b", s.capitalised(), i == 0 ? Font::sansBold : Font::sans);
    const Area list { a.left + 240, a.top, 620, a.height };
    s.outline(list, "#e1e1e1");
    int row = 0;
    // A message is drawn every 76 pixels while a whole one still fits. The selected row gets a
    // band and white text instead of a divider.
    for (int y = a.top + 10; y + 72 < a.bottom(); y += 76, ++row) {
        const bool selected = row == 2;
        if (selected)
            s.fill({ list.left + 1, y - 6, list.width - 2, 74 }, "#0078d4");
        const std::string ink = selected ? "white" : "#1b1b1b";
        s.text(list.left + 20, y + 16, 14, ink, s.capitalised() + " " + s.capitalised(), Font::sansBold);
        s.text(list.right() - 90, y + 16, 12, selected ? "white" : "#616161", std::to_string(10 + s.next(3)) + ":" + s.number(50) + "0");
        s.text(list.left + 20, y + 38, 13, ink, s.phrase(charactersIn(list.width - 40, 13)));
        s.text(list.left + 20, y + 58, 12, selected ? "white" : "#616161", s.phrase(charactersIn(list.width - 40, 12)));
        if (!selected)
            s.fill({ list.left + 16, y + 69, list.width - 32, 1 }, "#eeeeee");
    }
    // The reading pane takes the rest of the width after a 40-pixel gap, less 40 on the right:
    // 1920 - 240 - 620 - 80 = 980 wide.
    const Area reading { list.right() + 40, a.top + 30, a.width - 240 - 620 - 80, a.height - 60 };
    s.text(reading.left, reading.top + 26, 22, "#1b1b1b", s.phrase(charactersIn(reading.width, 22, Font::sansBold)),
        Font::sansBold);
    s.text(reading.left, reading.top + 56, 13, "#616161", "From " + s.capitalised() + " " + s.capitalised());
    paragraphs(s, { reading.left, reading.top + 80, reading.width, reading.height - 90 }, 14, "#1b1b1b", false);
}

// A document on a high-density monitor, drawn at half as large again.
void largeTextDocument(Screen& s, const Area& a)
{
    s.fill(a, "white");
    s.fill({ a.left, a.top, a.width, 46 }, "#e8e8e8");
    s.text(a.left + 18, a.top + 30, 19, "#222222", s.phrase(60));
    // A 420-pixel pane of 19-pixel entries 36 apart, the fourth one highlighted, beside a page at
    // most 1500 wide with 21-pixel paragraphs.
    const int pane = 420;
    s.fill({ a.left, a.top + 46, pane, a.height - 46 }, "#f3f3f3");
    for (int y = a.top + 96, item = 0; y < a.bottom() - 20; y += 36, ++item) {
        if (item == 3)
            s.fill({ a.left, y - 26, pane, 36 }, "#cce4f7");
        s.text(a.left + 28, y, 19, "#1b1b1b", s.capitalised() + " " + s.word());
    }
    const Area page { a.left + pane + 90, a.top + 100, std::min(1500, a.width - pane - 180), a.height - 140 };
    s.text(page.left, page.top + 10, 36, "#111111", s.phrase(charactersIn(page.width, 36, Font::sansBold) - 4),
        Font::sansBold);
    paragraphs(s, { page.left, page.top + 60, page.width, page.height - 70 }, 21, "#222222", true);
}

using Layout = std::function<void(Screen&, const Area&)>;

// A 1920x1080 screen kind: its name, the colour the whole frame starts with, and the function that
// draws its layout over the full area.
struct Kind {
    const char* name;
    const char* background;
    Layout layout;
};

// The order here, followed by that of sizedKinds, is the order corpusScreenNames returns. A name
// shared with sizedKinds would be drawn from sizedKinds, which corpusScreen searches first.
const std::vector<Kind>& kinds()
{
    static const std::vector<Kind> list = {
        { "light_document", "white", lightDocument },
        { "dark_code_editor", "#1e1e1e", darkCodeEditor },
        { "terminal", "#0c0c0c", terminal },
        { "small_ui_text", "#f3f3f3", smallUiText },
        { "ruled_table_light", "white", [](Screen& s, const Area& a) { ruledTable(s, a, false); } },
        { "ruled_table_dark", "#1e1e1e", [](Screen& s, const Area& a) { ruledTable(s, a, true); } },
        { "bordered_form", "#f0f0f0", borderedForm },
        { "dark_sidebar_light_page", "white", splitSidebar },
        { "dialog_on_desktop", "#3a6ea5", dialog },
        { "web_page", "#f5f5f5", webPage },
        { "spreadsheet", "white", spreadsheet },
        { "mail_list", "white", mailList },
    };
    return list;
}

// Screens of other sizes than 1920x1080.
struct SizedKind {
    const char* name;
    int width;
    int height;
    std::function<void(Screen&)> draw;
};

// These frames start white, and each draw function lays out its own areas. The four-window screen
// tiles four 1920x1080 layouts across the 3840x2160 frame, all drawing from one shared generator.
const std::vector<SizedKind>& sizedKinds()
{
    static const std::vector<SizedKind> list = {
        { "large_text_2560x1440", 2560, 1440, [](Screen& s) { largeTextDocument(s, { 0, 0, 2560, 1440 }); } },
        // A large monitor at its native scale with four windows tiled.
        { "four_windows_3840x2160", 3840, 2160,
            [](Screen& s) {
                lightDocument(s, { 0, 0, 1920, 1080 });
                darkCodeEditor(s, { 1920, 0, 1920, 1080 });
                ruledTable(s, { 0, 1080, 1920, 1080 }, false);
                webPage(s, { 1920, 1080, 1920, 1080 });
            } },
    };
    return list;
}

} // namespace

// The words every generated screen draws from. Entries with digits or a dot split under wordsOf,
// so "v3.2" counts as the two words "v3" and "2".
std::span<const char* const> corpusVocabulary()
{
    static constexpr std::array kVocabulary = { "the", "file", "open", "settings", "window", "search", "project", "report",
    "meeting", "Monday", "budget", "review", "update", "server", "message", "folder", "changes", "commit", "branch",
    "build", "release", "notes", "customer", "invoice", "March", "total", "account", "password", "network",
    "display", "capture", "timeline", "record", "history", "version", "error", "warning", "details", "export",
    "import", "download", "upload", "schedule", "calendar", "contact", "address", "phone", "email", "subject",
    "draft", "archive", "delete", "restore", "backup", "storage", "memory", "process", "thread", "kernel",
    "driver", "printer", "document", "spreadsheet", "chart", "table", "column", "filter", "sort", "format",
    "preview", "zoom", "layout", "template", "library", "module", "package", "install", "launch", "status",
    "online", "offline", "connected", "minutes", "seconds", "yesterday", "tomorrow", "weekly", "quarter", "sales",
    "product", "design", "feedback", "question", "answer", "support", "ticket", "priority", "assigned", "closed",
    "2024", "1280", "v3.2", "42", "Tuesday", "Friday", "Berlin", "London", "Paris" };
    return kVocabulary;
}

// The 1920x1080 kinds come first, then the sized ones, each in its table's order.
std::vector<std::string> corpusScreenNames()
{
    std::vector<std::string> names;
    for (const Kind& kind : kinds())
        names.push_back(kind.name);
    for (const SizedKind& kind : sizedKinds())
        names.push_back(kind.name);
    return names;
}

// The seed starts at 2024 and becomes seed * 31 + byte for each byte of the name, wrapping at
// 2^32. Nothing but the name affects the pixels and words. A name found in neither table throws
// std::invalid_argument.
CorpusScreen corpusScreen(const std::string& name)
{
    std::uint32_t seed = 2024;
    for (char c : name)
        seed = seed * 31 + static_cast<unsigned char>(c);
    for (const SizedKind& kind : sizedKinds()) {
        if (name == kind.name) {
            // Sized kinds start on white, and their layouts paint their own backgrounds.
            Screen s(kind.width, kind.height, "white", seed);
            kind.draw(s);
            return std::move(s).finish(name);
        }
    }
    for (const Kind& kind : kinds()) {
        if (name == kind.name) {
            // Each 1920x1080 kind starts on its own background and is laid out over the full frame
            // from 0, 0.
            Screen s(1920, 1080, kind.background, seed);
            kind.layout(s, { 0, 0, 1920, 1080 });
            return std::move(s).finish(name);
        }
    }
    throw std::invalid_argument("no screen named " + name);
}

} // namespace kastorel::testing
