#include "TestPage.h"

#include "cwebview.h"

#include <glib.h>

#include <fstream>
#include <memory>
#include <vector>

namespace kastorel::testing {

namespace {

void writeFile(const std::filesystem::path& path, const std::string& content)
{
    // Truncating means a shorter rewrite such as "second" after "first" leaves no tail of the old
    // page behind.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

} // namespace

std::vector<uint16_t> utf16z(const std::string& text)
{
    glong length = 0;
    std::unique_ptr<gunichar2, decltype(&g_free)> units(
        g_utf8_to_utf16(text.c_str(), -1, nullptr, &length, nullptr), g_free);
    // `length` counts UTF-16 units without the terminator, so the zero is appended by hand: "ab"
    // gives {0x61, 0x62, 0}, and an emoji takes two units.
    std::vector<uint16_t> buffer(units.get(), units.get() + length);
    buffer.push_back(0);
    return buffer;
}

TestPage::TestPage(const std::string& fileName)
{
    auto folder = m_root / "Zeitleiste für Jürgen 🙂";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(m_root / "captures");
    m_page = folder / fileName;
    m_picture = m_root / "captures" / "picture.svg";
    writeFile(m_picture, R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="3"/>)");
}

void TestPage::write(const std::string& version) const
{
    writeFile(m_page,
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Timeline</title></head><body>"
        "<input id=\"search\" type=\"search\">"
        "<p id=\"version\">" + version + "</p>"
        "<img id=\"picture\" src=\"file://" + m_picture.string() + "\">"
        "</body></html>");
}

std::string TestPage::url() const
{
    return "file://" + m_page.string();
}

std::string TestPage::loadedUri() const
{
    // `g_filename_to_uri` percent-escapes the folder's spaces and non-ASCII letters, so this
    // string differs from `url()`.
    std::unique_ptr<gchar, decltype(&g_free)> uri(g_filename_to_uri(m_page.c_str(), nullptr, nullptr), g_free);
    return uri.get();
}

void openTimeline(const std::string& url, const std::string& title)
{
    auto titleUnits = utf16z(title);
    auto urlUnits = utf16z(url);
    ks_webview_open(titleUnits.data(), urlUnits.data());
}

} // namespace kastorel::testing
