// The icon's menu over in-memory settings: its items and check marks, the
// single reading of each setting per build, and the command table.
#include "TrayMenu.h"
#include "support/MemoryStores.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>

using namespace kastorel;
using kastorel::testing::MemoryKeyValueStore;
using kastorel::testing::MemorySecretStore;
using nlohmann::json;
using Kind = TrayMenuItem::Kind;

namespace {

// Remembers the keys read, in order, so a test can see how often and when
// the menu consulted each setting.
class KeyRecordingStore final : public KeyValueStore {
public:
    std::optional<json> read(const std::string& key) override
    {
        keysRead.push_back(key);
        return values.read(key);
    }
    void write(const std::string& key, json value) override { values.write(key, std::move(value)); }
    void remove(const std::string& key) override { values.remove(key); }

    MemoryKeyValueStore values;
    std::vector<std::string> keysRead;
};

class TrayMenuTest : public ::testing::Test {
protected:
    std::shared_ptr<MemoryKeyValueStore> store = std::make_shared<MemoryKeyValueStore>();
    std::shared_ptr<AppSettings> settings
        = std::make_shared<AppSettings>(store, std::make_shared<MemorySecretStore>());
    int timelineOpenings = 0;
    int quits = 0;
    TrayMenu menu { settings, [this] { ++timelineOpenings; }, [this] { ++quits; } };

    // The ids of the items that show a check mark.
    std::vector<int> checkedIds() const
    {
        std::vector<int> ids;
        for (const auto& item : menu.items()) {
            if (item.checked)
                ids.push_back(item.id);
        }
        return ids;
    }
};

} // namespace

TEST_F(TrayMenuTest, ItemsComeInTheirOrderWithIdsTextsAndKinds)
{
    const std::vector<TrayMenuItem> expected {
        { Kind::action, 1, "Open Kastorel", false },
        { Kind::separator, 0, "", false },
        { Kind::checkmark, 10, "Interval: 5s", false },
        { Kind::checkmark, 11, "Interval: 10s", true },
        { Kind::checkmark, 12, "Interval: 30s", false },
        { Kind::checkmark, 13, "Interval: 60s", false },
        { Kind::separator, 0, "", false },
        { Kind::checkmark, 3, "OCR text capture", true },
        { Kind::separator, 0, "", false },
        { Kind::checkmark, 20, "Keep: forever", true },
        { Kind::checkmark, 21, "Keep: 7 days", false },
        { Kind::checkmark, 22, "Keep: 30 days", false },
        { Kind::checkmark, 23, "Keep: 90 days", false },
        { Kind::separator, 0, "", false },
        { Kind::action, 2, "Quit", false },
    };
    // An empty store: the defaults (10 s, OCR on, no retention) are marked.
    EXPECT_EQ(menu.items(), expected);
    EXPECT_EQ(store->writes(), 0);
}

TEST_F(TrayMenuTest, IntervalMarksOnlyAnExactChoice)
{
    const std::vector<std::pair<std::int64_t, std::vector<int>>> cases {
        { 5, { 10 } }, { 10, { 11 } }, { 30, { 12 } }, { 60, { 13 } },
        { 1, {} }, { 15, {} }, { 0, {} }, { -5, {} }, { 3600, {} },
    };
    store->write("ocrEnabled", false);
    store->write("retentionDays", 365);
    for (const auto& [seconds, ids] : cases) {
        settings->setCaptureInterval(seconds);
        EXPECT_EQ(checkedIds(), ids) << "interval " << seconds;
    }
}

TEST_F(TrayMenuTest, RetentionMarksForeverWhenAbsentOrZeroAndOtherwiseOnlyAnExactChoice)
{
    const std::vector<std::pair<std::optional<std::int64_t>, std::vector<int>>> cases {
        { std::nullopt, { 20 } }, { 0, { 20 } }, { 7, { 21 } }, { 30, { 22 } }, { 90, { 23 } },
        { 1, {} }, { 14, {} }, { 365, {} }, { -7, {} },
    };
    store->write("ocrEnabled", false);
    store->write("captureInterval", 45);
    for (const auto& [days, ids] : cases) {
        settings->setRetentionDays(days);
        EXPECT_EQ(checkedIds(), ids) << "retention " << days.value_or(-1);
    }
}

TEST_F(TrayMenuTest, OcrMarkFollowsTheSwitch)
{
    store->write("ocrEnabled", false);
    EXPECT_THAT(checkedIds(), ::testing::Not(::testing::Contains(3)));
    store->write("ocrEnabled", true);
    EXPECT_THAT(checkedIds(), ::testing::Contains(3));
}

TEST(TrayMenuReadingTest, EachSettingIsReadOnceBeforeTheItemsThatShowIt)
{
    auto store = std::make_shared<KeyRecordingStore>();
    TrayMenu menu(std::make_shared<AppSettings>(store, nullptr), [] { }, [] { });
    menu.items();

    auto& keys = store->keysRead;
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "captureInterval"), 1);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "ocrEnabled"), 1);
    // Interval, then OCR, then retention (which the settings object may look
    // up more than once to tell an absent value from a stored one).
    EXPECT_EQ(keys[0], "captureInterval");
    EXPECT_EQ(keys[1], "ocrEnabled");
    for (std::size_t i = 2; i < keys.size(); ++i)
        EXPECT_EQ(keys[i], "retentionDays");
}

TEST_F(TrayMenuTest, ChoicesWriteTheirValue)
{
    const std::vector<std::pair<int, std::int64_t>> intervals { { 10, 5 }, { 11, 10 }, { 12, 30 }, { 13, 60 } };
    for (const auto& [id, seconds] : intervals) {
        menu.handleCommand(id);
        EXPECT_EQ(store->values().at("captureInterval"), seconds) << "id " << id;
    }
    const std::vector<std::pair<int, std::int64_t>> retentions { { 21, 7 }, { 22, 30 }, { 23, 90 } };
    for (const auto& [id, days] : retentions) {
        menu.handleCommand(id);
        EXPECT_EQ(store->values().at("retentionDays"), days) << "id " << id;
    }
    EXPECT_EQ(checkedIds(), (std::vector<int> { 13, 3, 23 }));
}

// The capture loop is told of a new interval only once it is written, so
// that the loop, woken, reads the new one; no other command tells it.
TEST(TrayMenuIntervalTest, AChosenIntervalIsToldAfterItIsWritten)
{
    auto store = std::make_shared<MemoryKeyValueStore>();
    auto settings = std::make_shared<AppSettings>(store, std::make_shared<MemorySecretStore>());
    std::vector<std::int64_t> seenWhenTold;
    TrayMenu menu(settings, [] { }, [] { }, [&] { seenWhenTold.push_back(settings->captureInterval()); });

    for (int id : { 1, 3, 20, 21, 22, 23, 0, 4, 14, 99 })
        menu.handleCommand(id);
    EXPECT_TRUE(seenWhenTold.empty());
    for (int id : { 10, 13, 11, 12, 10 })
        menu.handleCommand(id);
    EXPECT_EQ(seenWhenTold, (std::vector<std::int64_t> { 5, 60, 10, 30, 5 }));
}

TEST_F(TrayMenuTest, KeepForeverRemovesTheRetentionInsteadOfStoringZero)
{
    for (json stored : { json(30), json(0), json("junk") }) {
        store->write("retentionDays", stored);
        menu.handleCommand(20);
        EXPECT_FALSE(store->values().contains("retentionDays")) << stored;
        EXPECT_EQ(settings->retentionDays(), std::nullopt);
    }
    // Choosing it again with nothing stored keeps nothing stored.
    menu.handleCommand(20);
    EXPECT_FALSE(store->values().contains("retentionDays"));
}

TEST_F(TrayMenuTest, OcrChosenTwiceRestoresTheFirstState)
{
    for (std::optional<bool> first : { std::optional<bool>(), std::optional(true), std::optional(false) }) {
        if (first)
            store->write("ocrEnabled", *first);
        else
            store->remove("ocrEnabled");
        const bool before = settings->ocrEnabled();
        menu.handleCommand(3);
        EXPECT_EQ(settings->ocrEnabled(), !before);
        menu.handleCommand(3);
        EXPECT_EQ(settings->ocrEnabled(), before);
    }
}

TEST_F(TrayMenuTest, OpenAndQuitRunTheirActionsAndTouchNoSetting)
{
    menu.handleCommand(1);
    EXPECT_EQ(timelineOpenings, 1);
    EXPECT_EQ(quits, 0);
    menu.handleCommand(2);
    EXPECT_EQ(timelineOpenings, 1);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(store->writes(), 0);
}

TEST_F(TrayMenuTest, IdsWithoutACommandDoNothing)
{
    store->write("captureInterval", 30);
    store->write("retentionDays", 7);
    store->write("ocrEnabled", false);
    const auto before = store->values();
    const int writesBefore = store->writes();

    std::vector<int> ids { 0, 24, 25, 99, 1000, -1, -10, INT_MAX, INT_MIN };
    for (int id = 4; id <= 9; ++id)
        ids.push_back(id);
    for (int id = 14; id <= 19; ++id)
        ids.push_back(id);
    for (int id : ids)
        menu.handleCommand(id);

    EXPECT_EQ(store->values(), before);
    EXPECT_EQ(store->writes(), writesBefore);
    EXPECT_EQ(timelineOpenings, 0);
    EXPECT_EQ(quits, 0);
}

TEST(TrayMenuWithoutSettingsTest, HasNoItemsAndIgnoresEveryCommand)
{
    int actions = 0;
    TrayMenu menu(nullptr, [&] { ++actions; }, [&] { ++actions; });
    EXPECT_TRUE(menu.items().empty());
    for (int id : { 1, 2, 3, 10, 20 })
        menu.handleCommand(id);
    EXPECT_EQ(actions, 0);
}
