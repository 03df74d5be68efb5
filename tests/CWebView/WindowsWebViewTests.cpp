// The web view bridge of the Windows build opens the page in the handler the
// user's settings name for it. The test names itself as the handler of a
// scheme and of a file type of its own, so that the shell starts this very
// program, which writes down what it was given and ends.
#include "cwebview.h"

#include "FileURL.h"
#include "support/TemporaryDirectory.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr wchar_t kRecordFlag[] = L"--record-url";

std::wstring ownExecutable()
{
    wchar_t path[MAX_PATH] {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

// This program handles a class of the user's own (a URL scheme, or a file
// type named by its extension), for the lifetime of the object.
class ScratchHandler {
public:
    static ScratchHandler scheme(const std::filesystem::path& record)
    {
        return ScratchHandler(L"kastorel-test-" + std::to_wstring(GetCurrentProcessId()), record, true);
    }
    static ScratchHandler fileType(const std::filesystem::path& record)
    {
        return ScratchHandler(L".kastorel-test-" + std::to_wstring(GetCurrentProcessId()), record, false);
    }

    ScratchHandler(const ScratchHandler&) = delete;
    ScratchHandler& operator=(const ScratchHandler&) = delete;
    ~ScratchHandler()
    {
        for (const auto& [root, key] : m_keys) {
            RegDeleteTreeW(root, key.c_str());
            RegDeleteKeyW(root, key.c_str());
        }
    }

    // The scheme, or the extension with its dot.
    const std::wstring& name() const { return m_name; }

private:
    ScratchHandler(std::wstring name, const std::filesystem::path& record, bool isScheme)
        : m_name(std::move(name))
    {
        const std::wstring command
            = L"\"" + ownExecutable() + L"\" " + kRecordFlag + L" \"" + record.wstring() + L"\" \"%1\"";
        // The user's own classes, where a user's choice of handler lives.
        // A system that does not merge them into the classes root (wine)
        // gets the class in the root as well.
        registerIn(HKEY_CURRENT_USER, L"Software\\Classes\\", isScheme, command);
        HKEY found = nullptr;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, m_name.c_str(), 0, KEY_READ, &found) == ERROR_SUCCESS)
            RegCloseKey(found);
        else
            registerIn(HKEY_CLASSES_ROOT, L"", isScheme, command);
    }

    // A scheme carries its command itself; a file type names a class of
    // files (its own name without the dot) that carries it.
    void registerIn(HKEY root, const std::wstring& prefix, bool isScheme, const std::wstring& command)
    {
        const std::wstring key = prefix + m_name;
        m_keys.emplace_back(root, key);
        std::wstring commandKey = key;
        if (isScheme) {
            setText(root, key, L"", L"URL:Kastorel test");
            setText(root, key, L"URL Protocol", L"");
        } else {
            const std::wstring fileClass = m_name.substr(1);
            setText(root, key, L"", fileClass);
            commandKey = prefix + fileClass;
            m_keys.emplace_back(root, commandKey);
        }
        setText(root, commandKey + L"\\shell\\open\\command", L"", command);
    }

    static void setText(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& text)
    {
        RegSetKeyValueW(root, key.c_str(), name, REG_SZ, text.c_str(), DWORD((text.size() + 1) * sizeof(wchar_t)));
    }

    std::wstring m_name;
    std::vector<std::pair<HKEY, std::wstring>> m_keys;
};

std::wstring contents(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::string bytes { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
}

// The handler runs as a process of its own; wait for its record, with a
// bound far above any normal start so a broken shell fails the test.
std::wstring awaitRecord(const std::filesystem::path& file)
{
    for (int i = 0; i < 600 && !std::filesystem::exists(file); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return contents(file);
}

class WindowsWebViewTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::remove(record); }
    void TearDown() override { std::filesystem::remove(record); }

    const std::filesystem::path record = std::filesystem::temp_directory_path()
        / ("kastorel-webview-" + std::to_string(GetCurrentProcessId()) + ".txt");
};

} // namespace

TEST_F(WindowsWebViewTest, OpensTheUrlInTheHandlerTheUserChose)
{
    const auto scheme = ScratchHandler::scheme(record);
    // Passed on unit for unit, characters beyond ASCII included.
    const std::wstring url = scheme.name() + L":///C:/Users/Zo\u00eb/kastorel-timeline.html";
    ks_webview_open(reinterpret_cast<const uint16_t*>(L"Kastorel"), reinterpret_cast<const uint16_t*>(url.c_str()));
    EXPECT_EQ(awaitRecord(record), url);
}

// The page's URL as the program makes it, percent escapes and all, for a
// page in a folder whose name holds spaces, letters beyond ASCII and
// characters that URLs escape (a user's profile folder, say): the handler of
// the page's file type gets the page file itself.
TEST_F(WindowsWebViewTest, OpensAPageFileInTheHandlerOfItsTypeWhateverItsFolderIsCalled)
{
    const auto fileType = ScratchHandler::fileType(record);
    const kastorel::testing::TemporaryDirectory folder;
    const std::filesystem::path page
        = folder / L"Zo\u00eb \u00dcnal \u540d\u524d #1 100%" / (L"kastorel-timeline" + fileType.name());
    std::filesystem::create_directories(page.parent_path());
    std::ofstream(page) << "<!doctype html>";

    const std::string url = kastorel::fileURL(page);
    const std::wstring wideURL(url.begin(), url.end());
    ks_webview_open(reinterpret_cast<const uint16_t*>(L"Kastorel"), reinterpret_cast<const uint16_t*>(wideURL.c_str()));

    const std::filesystem::path opened(awaitRecord(record));
    std::error_code error;
    EXPECT_TRUE(std::filesystem::equivalent(opened, page, error)) << url;
}

// As the handler: write down what the shell passed and end.
int wmain(int argc, wchar_t** argv)
{
    if (argc == 4 && std::wstring(argv[1]) == kRecordFlag) {
        const std::filesystem::path file(argv[2]);
        const std::wstring url(argv[3]);
        std::filesystem::path partial = file;
        partial += L".part";
        std::ofstream(partial, std::ios::binary)
            .write(reinterpret_cast<const char*>(url.data()), std::streamsize(url.size() * sizeof(wchar_t)));
        std::filesystem::rename(partial, file);
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
