// The timeline model over a scripted store: which store operation each call
// makes, what the list holds afterwards, and that failures empty it.
#include "Timeline/TimelineModel.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kastorel;

namespace {

// Answers reads with a scripted list or a failure, and records what it was asked.
class ScriptedStore final : public DatabaseManaging {
public:
    std::vector<Capture> answer;
    bool failing = false;
    std::vector<std::int64_t> recentLimits;
    std::vector<std::string> searches;

    void insert(Capture&) override { ADD_FAILURE() << "the model never writes"; }
    std::vector<Capture> search(std::string_view query) override
    {
        searches.emplace_back(query);
        return respond();
    }
    std::vector<Capture> fetchRecent(std::int64_t limit) override
    {
        recentLimits.push_back(limit);
        return respond();
    }
    std::vector<std::string> deleteOlderThan(double) override
    {
        ADD_FAILURE() << "the model never deletes";
        return {};
    }
    std::int64_t totalDiskSize(const std::filesystem::path&) override { return 0; }
    std::set<std::string> fetchImagePaths() override { return {}; }
    bool holdsEveryStoredRecord() override { return true; }

private:
    std::vector<Capture> respond()
    {
        if (failing)
            throw std::runtime_error("disk I/O error");
        return answer;
    }
};

Capture captureAt(int second, std::string text)
{
    return Capture(std::nullopt, Timestamp{std::chrono::seconds{second}}, 1,
        "captures/" + std::to_string(second) + ".jpg", std::nullopt, std::nullopt, std::move(text),
        std::nullopt, false);
}

std::vector<std::string> textsOf(const std::vector<Capture>& captures)
{
    std::vector<std::string> texts;
    for (const Capture& capture : captures)
        texts.push_back(capture.ocrText.value_or("<none>"));
    return texts;
}

class TimelineModelTest : public ::testing::Test {
protected:
    std::shared_ptr<ScriptedStore> store = std::make_shared<ScriptedStore>();
    TimelineModel model{store};
};

TEST_F(TimelineModelTest, StartsEmptyWithoutTouchingTheStore)
{
    EXPECT_TRUE(model.captures().empty());
    EXPECT_EQ(model.query(), "");
    EXPECT_TRUE(store->recentLimits.empty());
    EXPECT_TRUE(store->searches.empty());
}

TEST_F(TimelineModelTest, LoadRecentAsksForTheHundredNewestAndKeepsTheStoresOrder)
{
    store->answer = {captureAt(30, "c"), captureAt(10, "a"), captureAt(20, "b")};
    model.loadRecent();
    EXPECT_EQ(store->recentLimits, std::vector<std::int64_t>{100});
    EXPECT_EQ(textsOf(model.captures()), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(model.query(), "");
}

TEST_F(TimelineModelTest, EmptyStoreGivesEmptyList)
{
    model.loadRecent();
    EXPECT_TRUE(model.captures().empty());
}

TEST_F(TimelineModelTest, FailedLoadDropsTheEarlierList)
{
    store->answer = {captureAt(1, "kept?")};
    model.loadRecent();
    ASSERT_EQ(model.captures().size(), 1u);

    store->failing = true;
    EXPECT_NO_THROW(model.loadRecent());
    EXPECT_TRUE(model.captures().empty());
}

TEST_F(TimelineModelTest, ListDoesNotFollowTheStoreUntilTheNextLoad)
{
    store->answer = {captureAt(1, "first")};
    model.loadRecent();
    store->answer = {captureAt(2, "second"), captureAt(1, "first")};
    EXPECT_EQ(textsOf(model.captures()), std::vector<std::string>{"first"});
    model.loadRecent();
    EXPECT_EQ(textsOf(model.captures()), (std::vector<std::string>{"second", "first"}));
}

TEST_F(TimelineModelTest, UpdateWithEmptyQueryLoadsTheNewest)
{
    store->answer = {captureAt(5, "x")};
    model.update("");
    EXPECT_EQ(store->recentLimits, std::vector<std::int64_t>{100});
    EXPECT_TRUE(store->searches.empty());
    EXPECT_EQ(model.captures().size(), 1u);
    EXPECT_EQ(model.query(), "");
}

TEST_F(TimelineModelTest, UpdatePassesAnyOtherTextToTheSearchUnchanged)
{
    for (const std::string query : {" ", "  invoice  ", "\t", "ünïcode"}) {
        SCOPED_TRACE(query);
        store->searches.clear();
        store->answer = {captureAt(9, "match")};
        model.update(query);
        EXPECT_EQ(store->searches, std::vector<std::string>{query});
        EXPECT_TRUE(store->recentLimits.empty());
        EXPECT_EQ(model.query(), query);
        EXPECT_EQ(textsOf(model.captures()), std::vector<std::string>{"match"});
    }
}

TEST_F(TimelineModelTest, FailedSearchEmptiesTheListButKeepsTheQuery)
{
    store->answer = {captureAt(1, "old")};
    model.loadRecent();
    store->failing = true;
    EXPECT_NO_THROW(model.update("needle"));
    EXPECT_TRUE(model.captures().empty());
    EXPECT_EQ(model.query(), "needle");
}

TEST_F(TimelineModelTest, LoadRecentLeavesTheQueryAlone)
{
    model.update("kept");
    model.loadRecent();
    EXPECT_EQ(model.query(), "kept");
}

} // namespace
