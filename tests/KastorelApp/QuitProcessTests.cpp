// Quit ends the process with status 0 at once: what was written to the
// standard streams is kept, and no exit handler runs after it.
#include "QuitProcess.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

using namespace kastorel;

TEST(QuitProcessTest, EndsWithStatusZeroKeepingOutputAndSkippingExitHandlers)
{
    // Where the death test's child is a new process (Windows), it runs this
    // body again from the top: it must write into the parent's folder, which
    // it learns from the environment it inherits.
    constexpr const char* folderVariable = "KASTOREL_QUIT_TEST_FOLDER";
    std::optional<kastorel::testing::TemporaryDirectory> folder;
    kastorel::testing::ScopedEnvironment environment;
    std::filesystem::path output;
    if (const char* inherited = std::getenv(folderVariable)) {
        output = std::filesystem::path(inherited) / "stdout.txt";
    } else {
        folder.emplace();
        environment.set(folderVariable, folder->path().string());
        output = folder->path() / "stdout.txt";
    }

    EXPECT_EXIT(
        {
            if (!std::freopen(output.string().c_str(), "w", stdout))
                std::abort();
            std::atexit([] { std::fputs("exit handler ran", stderr); });
            // A file gets full buffering: this stays in the buffer until a flush.
            std::fputs("written before quit", stdout);
            quitProcess();
        },
        ::testing::ExitedWithCode(0), ::testing::Not(::testing::HasSubstr("exit handler ran")));

    std::ifstream file(output);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), "written before quit");
}
