// Quit ends the process with status 0 at once: what was written to the
// standard streams is kept, and no exit handler runs after it.
#include "QuitProcess.h"
#include "support/TemporaryDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace kastorel;

TEST(QuitProcessTest, EndsWithStatusZeroKeepingOutputAndSkippingExitHandlers)
{
    kastorel::testing::TemporaryDirectory folder;
    const auto output = folder.path() / "stdout.txt";

    EXPECT_EXIT(
        {
            if (!std::freopen(output.c_str(), "w", stdout))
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
