// Screens that real programs drew are read through the program's own path
// (the bridge, then the normaliser). Each must give back most of its words
// (the floor lies well below what the benchmark measures, so the test
// holds on any run) and, whole, the lines that are hardest to keep on it:
// a line with a block cursor under its first letter and a window's edge
// beside it on a dark desktop, a bold heading, the labels of a form and
// the text selected in an entry box. The sides of entry boxes and buttons
// are no letters; only a caret may be read as one.
#include "OCR/OCRBridgeProcessor.h"

#include "support/RealScreens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace kastorel;
using namespace kastorel::testing;

namespace {

struct Expected {
    double recallFloor = 0.9;
    // Lines that must come back as they were drawn, each on one line.
    std::vector<std::string> lines;
    // The screen holds entry boxes and buttons; only its one caret may be
    // read as a bar or a bracket.
    bool entryBoxes = false;
};

Expected expectedOf(const std::string& screen)
{
    static const std::map<std::string, Expected> expectations = {
        { "xterm_saffron",
            { 0.9,
                { "The invoice for March was sent to the customer on Tuesday",
                    "Please check the storage folder before the weekly backup",
                    "Meeting notes are in the shared project archive", "Saffron and cardamom for the bakery order" } } },
        // The bitmap font reads least well: the floor is lower.
        { "xterm_fixed",
            { 0.85,
                { "Saffron and cardamom for the bakery order arrive on Friday afternoon",
                    "Remember to renew the delivery van insurance before April" } } },
        { "xterm_fixed_small", { 0.85, { "Saffron and cardamom for the bakery order" } } },
        { "xterm_dejavu_small",
            { 0.9, { "$ ./inventory --summary --month march", "Send the quarterly figures to the accountant by Thursday" } } },
        { "xfce4_terminal", { 0.9, { "$ grep -i saffron orders.txt", "Saffron and cardamom for the bakery order" } } },
        { "terminal_and_editor",
            { 0.9,
                { "Wedding cake tasting for the Martin family",
                    "The next meeting will be held on Tuesday the first of April at ten." } } },
        { "mousepad", { 0.9, { "1. Opening of the new warehouse" } } },
        { "mousepad_small", { 0.9, { "Customer Service, Riverside Bakery" } } },
        { "chromium_light",
            { 0.9, { "Riverside Logistics Weekly Bulletin", "Quarterly shipment report for the northern warehouse" } } },
        { "chromium_light_small",
            { 0.9,
                { "Opening hours over the holidays", "Quarterly shipment report for the northern warehouse",
                    "Staff news" } } },
        { "chromium_dark", { 0.9, { "Release notes for version 3.2 of the booking service", "Known problems" } } },
        { "chromium_dark_small", { 0.9, { "Faster searches for free delivery slots", "Changes for drivers" } } },
        { "zenity_forms_filled",
            { 0.9,
                { "Delivery details for the bakery order", "City or municipality Little Hampton",
                    "Courier access code", "Preferred delivery time Saturday morning" },
                true } },
        { "zenity_forms_small",
            { 0.9,
                { "Full name", "Street and house number", "City or municipality", "Postal code",
                    "Courier access code", "Preferred delivery time" },
                true } },
        { "zenity_dialogs_small",
            { 0.9,
                { "Name of the folder for the new project", "northern warehouse shipments",
                    "Delete the draft invoice for the Martin family?" },
                true } },
    };
    const auto found = expectations.find(screen);
    return found == expectations.end() ? Expected {} : found->second;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c != '\n') {
            line.push_back(c);
            continue;
        }
        lines.push_back(line);
        line.clear();
    }
    lines.push_back(line);
    return lines;
}

// Runs of spaces count as one: the recogniser keeps columns apart with
// several.
std::string spacesSqueezed(const std::string& text)
{
    std::string squeezed;
    for (char c : text) {
        if (c != ' ' || squeezed.empty() || squeezed.back() != ' ')
            squeezed.push_back(c);
    }
    return squeezed;
}

class RealScreenRecognition : public ::testing::TestWithParam<std::string> { };

TEST_P(RealScreenRecognition, ReadsTheScreenAndItsHardestLinesWhole)
{
    const Expected expected = expectedOf(GetParam());
    const CorpusScreen screen = realScreen(GetParam());
    const std::string text = OCRBridgeProcessor().recognizeText(screen.image);

    EXPECT_GE(shareOfWordsFound(screen.words, text), expected.recallFloor) << text;
    std::vector<std::string> lines = linesOf(text);
    std::transform(lines.begin(), lines.end(), lines.begin(), spacesSqueezed);
    for (const std::string& line : expected.lines) {
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
            [&](const std::string& read) { return read.find(line) != std::string::npos; }))
            << "no line holds \"" << line << "\" in:\n"
            << text;
    }
    if (expected.entryBoxes) {
        const auto marks = std::count_if(text.begin(), text.end(), [](char c) { return c == '|' || c == '[' || c == ']'; });
        EXPECT_LE(marks, 1) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(RealScreens, RealScreenRecognition, ::testing::ValuesIn(realScreenNames()),
    [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
