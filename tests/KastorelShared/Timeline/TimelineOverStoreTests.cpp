// The timeline over the real capture store: what the menu's "Open Kastorel"
// loads and writes when the store is a real SQLite file, down to image URLs
// that name the files the capture loop wrote.
#include "Database/DatabaseManager.h"
#include "FileURL.h"
#include "Timeline/TimelineHTML.h"
#include "Timeline/TimelineModel.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

using namespace kastorel;
using kastorel::testing::TemporaryDirectory;
namespace fs = std::filesystem;

namespace {

// The file a file URL names: its percent escapes decoded, and the slash
// before a drive letter ("file:///C:/...") dropped.
fs::path pathOfFileURL(std::string_view url)
{
    url.remove_prefix(std::string_view("file://").size());
    std::u8string decoded;
    for (std::size_t i = 0; i < url.size(); ++i) {
        if (url[i] == '%' && i + 2 < url.size()) {
            decoded += static_cast<char8_t>(std::stoi(std::string(url.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            decoded += static_cast<char8_t>(url[i]);
        }
    }
    if (decoded.size() > 2 && decoded[0] == u8'/' && decoded[2] == u8':')
        decoded.erase(0, 1);
    return fs::path(decoded);
}

// The page's data: the JSON the page's script holds as `data`.
nlohmann::json pageRows(const std::string& page)
{
    const std::string opening = "const data = ";
    const size_t start = page.find(opening);
    if (start == std::string::npos)
        return nullptr;
    const size_t end = page.find(";\n", start);
    return nlohmann::json::parse(page.substr(start + opening.size(), end - start - opening.size()), nullptr, false);
}

class TimelineOverStore : public ::testing::TestWithParam<bool> {
protected:
    TimelineOverStore()
        : db(std::make_shared<DatabaseManager>(
            GetParam() ? std::optional<std::string>((storage / "captures.sqlite").string()) : std::nullopt))
    {
    }

    // One capture of the loop's kind: a relative path to a file that exists.
    void addCapture(int second, const std::string& text)
    {
        const std::string relative = "captures/2026/03/05/" + std::to_string(1772703000 + second) + "_1.jpg";
        fs::create_directories((storage / relative).parent_path());
        std::ofstream(storage / relative) << "jpeg";
        Capture capture(Timestamp{std::chrono::seconds{1772703000 + second}}, 1, relative, false);
        capture.ocrText = text;
        db->insert(capture);
    }

    TemporaryDirectory storage;
    std::shared_ptr<DatabaseManager> db;
};

} // namespace

TEST_P(TimelineOverStore, LoadsTheNewestHundredAndSearchesTheIndex)
{
    for (int second = 0; second < 150; ++second)
        addCapture(second, second % 50 == 7 ? "Quarterly invoice" : "editor window " + std::to_string(second));

    TimelineModel model(db);
    model.loadRecent();
    const auto recent = model.captures();
    ASSERT_EQ(recent.size(), 100u);
    EXPECT_EQ(recent.front().ocrText, "editor window 149");
    EXPECT_EQ(recent.back().ocrText, "editor window 50");

    model.update("INVOICE");
    const auto found = model.captures();
    ASSERT_EQ(found.size(), 3u);
    EXPECT_GT(found[0].capturedAt, found[1].capturedAt);
    EXPECT_GT(found[1].capturedAt, found[2].capturedAt);
}

TEST_P(TimelineOverStore, ThePageNamesTheImagesTheStoreHolds)
{
    addCapture(1, "first");
    addCapture(2, "second");
    TimelineModel model(db);
    model.loadRecent();

    const auto rows = pageRows(TimelineHTML::render(model.captures(), storage.path()));
    ASSERT_TRUE(rows.is_array());
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& row : rows) {
        const std::string url = row["img"];
        ASSERT_TRUE(url.starts_with("file:///")) << url;
        EXPECT_TRUE(fs::exists(pathOfFileURL(url))) << url;
    }
    EXPECT_EQ(rows[0]["text"], "second");
}

INSTANTIATE_TEST_SUITE_P(FileAndMemory, TimelineOverStore, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "File" : "Memory"; });
