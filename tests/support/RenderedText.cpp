// ImageMagick draws the text (or reads an image file) and writes raw
// B, G, R, A bytes to a pipe. It is started without a shell, and its own
// escapes ('%' properties and backslashes) are escaped, so every text is
// drawn as it stands.
#include "support/RenderedText.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <map>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// The process's current environment, passed to the child so it sees the same variables as the
// test.
extern char** environ;

namespace kastorel::testing {

namespace {

constexpr const char* kDarkInk = "#202020";
constexpr const char* kLightInk = "#e6e6e6";
constexpr const char* kDarkPanel = "#1e1e1e";

// Counts newlines plus one: "a\nb" gives 2, and an empty text gives 1.
int lineCount(const std::string& text)
{
    int lines = 1;
    for (char c : text)
        lines += c == '\n';
    return lines;
}

// Runs a program found on PATH with its standard output on a pipe, and returns every byte it
// wrote. It throws if the program cannot be started or does not exit with status 0.
std::vector<std::uint8_t> runCapturingOutput(const std::vector<std::string>& arguments)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    // The child keeps no copy of the read end; only the parent reads from it.
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end is closed right after spawning. Without that, read would never see
    // end of file once the child exits.
    close(pipeEnds[1]);
    std::vector<std::uint8_t> output;
    if (spawned == 0) {
        std::uint8_t chunk[65536];
        // Reads to end of file, retrying reads a signal interrupted and stopping on any other
        // error. All output is drained before waitpid, so the child cannot stall on a full pipe.
        for (ssize_t n; (n = read(pipeEnds[0], chunk, sizeof chunk)) != 0;) {
            if (n > 0)
                output.insert(output.end(), chunk, chunk + n);
            else if (errno != EINTR)
                break;
        }
    }
    close(pipeEnds[0]);
    int status = 0;
    // Short-circuit order means waitpid runs only when the spawn succeeded. A failed spawn, a
    // death by signal or a non-zero exit all throw and discard the output.
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("running ImageMagick failed");
    return output;
}

// Doubles each % and backslash so that -annotate draws them literally: "50% off" becomes "50%%
// off".
std::string literalText(const std::string& text)
{
    std::string escaped;
    for (char c : text) {
        if (c == '%' || c == '\\')
            escaped.push_back(c);
        escaped.push_back(c);
    }
    return escaped;
}

// ImageMagick's "+x+y".
std::string textOrigin(int x, int y)
{
    std::string origin = "+";
    origin.append(std::to_string(x)).append("+").append(std::to_string(y));
    return origin;
}

} // namespace

// Only collects convert arguments: the canvas size and background first, then each shape appended
// in call order, with stroking turned off. Nothing runs until render.
Drawing::Drawing(int width, int height, const std::string& background)
    : m_width(width)
    , m_height(height)
    , m_arguments { "convert", "-size", std::to_string(width) + "x" + std::to_string(height), "xc:" + background,
        "-stroke", "none" }
{
}

// Corners are inclusive, so fill(0, 0, 9, 0, c) draws one row of ten pixels.
void Drawing::fill(int left, int top, int right, int bottom, const std::string& colour)
{
    m_arguments.insert(m_arguments.end(), { "-fill", colour, "-draw",
        "rectangle " + std::to_string(left) + "," + std::to_string(top) + " " + std::to_string(right) + ","
            + std::to_string(bottom) });
}

// Four one-pixel-wide fills along the edges; the corner pixels are drawn twice.
void Drawing::outline(int left, int top, int right, int bottom, const std::string& colour)
{
    fill(left, top, right, top, colour);
    fill(left, bottom, right, bottom, colour);
    fill(left, top, left, bottom, colour);
    fill(right, top, right, bottom, colour);
}

// Any Font value not matched above falls back to DejaVu Sans. The pixel size is passed as
// -pointsize.
void Drawing::text(int x, int baseline, int pixelSize, const std::string& colour, const std::string& text, Font font)
{
    const char* name = font == Font::sansBold ? "DejaVu-Sans-Bold"
        : font == Font::mono                  ? "DejaVu-Sans-Mono"
        : font == Font::serif                 ? "DejaVu-Serif"
                                              : "DejaVu-Sans";
    m_arguments.insert(m_arguments.end(), { "-font", name, "-pointsize", std::to_string(pixelSize), "-fill", colour,
        "-annotate", textOrigin(x, baseline), literalText(text) });
}

// Asks for 8-bit BGRA on standard output, then copies each packed row into a frame whose rows are
// padding bytes longer. The extra bytes are filled with 0x5A.
CapturedImage Drawing::render(int padding) const
{
    std::vector<std::string> arguments = m_arguments;
    arguments.insert(arguments.end(), { "-depth", "8", "bgra:-" });
    const std::vector<std::uint8_t> tight = runCapturingOutput(arguments);
    const std::size_t rowBytes = static_cast<std::size_t>(m_width) * 4;
    if (tight.size() != rowBytes * m_height)
        throw std::runtime_error("ImageMagick gave a frame of the wrong size");
    // For width 100 and padding 16, each row is 400 bytes as delivered and 416 bytes in the frame.
    const std::size_t stride = rowBytes + padding;
    std::vector<std::uint8_t> pixels(stride * m_height, 0x5A);
    for (int y = 0; y < m_height; ++y)
        std::copy_n(tight.begin() + y * rowBytes, rowBytes, pixels.begin() + y * stride);
    return CapturedImage(m_width, m_height, static_cast<std::int64_t>(stride), std::move(pixels));
}

CapturedImage imageFromFile(const std::string& path)
{
    // Two runs: identify gives the size, then convert gives the pixels. The pixel byte count must
    // equal width x height x 4.
    const std::vector<std::uint8_t> size = runCapturingOutput({ "identify", "-format", "%w %h", path });
    int width = 0, height = 0;
    if (std::sscanf(std::string(size.begin(), size.end()).c_str(), "%d %d", &width, &height) != 2 || width <= 0
        || height <= 0)
        throw std::runtime_error("ImageMagick could not size " + path);
    std::vector<std::uint8_t> pixels = runCapturingOutput({ "convert", path, "-depth", "8", "bgra:-" });
    if (pixels.size() != static_cast<std::size_t>(width) * height * 4)
        throw std::runtime_error("ImageMagick gave a frame of the wrong size for " + path);
    return CapturedImage(width, height, static_cast<std::int64_t>(width) * 4, std::move(pixels));
}

CapturedImage renderText(int width, int height, const std::vector<TextBlock>& blocks, int padding, bool darkPage)
{
    Drawing drawing(width, height, darkPage ? kDarkPanel : "white");
    // Panels first, so that no panel covers another block's text.
    for (const TextBlock& block : blocks) {
        // A dark page needs no panels, and dark-on-light blocks never get one.
        if (!block.lightOnDark || darkPage)
            continue;
        // The panel runs from two pixel sizes above the first baseline down to 1.2 sizes per line,
        // plus one line, below it. Size 14 with two lines gives a top of y - 28 and a bottom of y
        // + 14*3*6/5 = y + 50.
        const int top = block.y - block.pixelSize * 2;
        const int bottom = block.y + block.pixelSize * (lineCount(block.text) + 1) * 6 / 5;
        drawing.fill(block.panelLeft, top, block.panelRight > 0 ? block.panelRight : width - 1, bottom, kDarkPanel);
    }
    for (const TextBlock& block : blocks)
        drawing.text(block.x, block.y, block.pixelSize, block.lightOnDark ? kLightInk : kDarkInk, block.text);
    return drawing.render(padding);
}

std::vector<std::string> wordsOf(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    // c is unsigned so that std::isalnum never receives a negative value.
    for (unsigned char c : text) {
        // Bytes of 0x80 and above count as letters, so multibyte UTF-8 words stay whole. Any other
        // non-alphanumeric byte splits words, so "v3.2" gives "v3" and "2".
        if (std::isalnum(c) || c >= 0x80) {
            word.push_back(static_cast<char>(c));
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

// Matches words as multisets: each recognised word can satisfy only one expected word. Expected
// {the, the} against "the" scores 0.5, and an empty expectation scores 1.
double shareOfWordsFound(const std::vector<std::string>& expected, const std::string& recognised)
{
    if (expected.empty())
        return 1.0;
    std::map<std::string, int> available;
    for (std::string& word : wordsOf(recognised))
        ++available[std::move(word)];
    int found = 0;
    for (const std::string& word : expected) {
        if (auto it = available.find(word); it != available.end() && it->second > 0) {
            --it->second;
            ++found;
        }
    }
    return static_cast<double>(found) / static_cast<double>(expected.size());
}

} // namespace kastorel::testing
