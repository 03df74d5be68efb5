// What the timeline window tests share: a page with a search field and a
// picture in another folder, written into a folder whose name needs
// percent-encoding in a URL; and the bridge called as the shell calls it.
#pragma once

#include "support/TemporaryDirectory.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kastorel::testing {

using namespace std::chrono_literals;

// Generous: the first load starts WebKit's web process, slow under the sanitizers.
constexpr std::chrono::milliseconds webViewTimeout = 60s;

class TestPage {
public:
    explicit TestPage(const std::string& fileName = "kastorel-timeline.html");

    // (Re)writes the page; `version` is shown in its element #version.
    void write(const std::string& version) const;

    // The URL as the shell passes it: "file://" and the path, unescaped.
    std::string url() const;
    // The same URL as the web view reports it once loaded.
    std::string loadedUri() const;

private:
    TemporaryDirectory m_root;
    std::filesystem::path m_page;
    std::filesystem::path m_picture;
};

// `text` as NUL-terminated UTF-16.
std::vector<uint16_t> utf16z(const std::string& text);

// ks_webview_open with `url` as NUL-terminated UTF-16.
void openTimeline(const std::string& url, const std::string& title = "Kastorel");

} // namespace kastorel::testing
