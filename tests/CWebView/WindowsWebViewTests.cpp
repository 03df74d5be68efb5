// The web view bridge of the Windows build opens the URL in the handler the
// user's settings name for it. The test names itself as the handler of a
// scheme of its own, so that the shell starts this very program, which
// writes down the URL it was given and ends.
#include "cwebview.h"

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

namespace {

constexpr wchar_t kRecordFlag[] = L"--record-url";

std::wstring ownExecutable()
{
    wchar_t path[MAX_PATH] {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

// The scheme's handler is this program, for the lifetime of the object.
class ScratchScheme {
public:
    explicit ScratchScheme(const std::filesystem::path& record)
        : m_scheme(L"kastorel-test-" + std::to_wstring(GetCurrentProcessId()))
    {
        const std::wstring command
            = L"\"" + ownExecutable() + L"\" " + kRecordFlag + L" \"" + record.wstring() + L"\" \"%1\"";
        // The user's own classes, where a user's choice of handler lives.
        // A system that does not merge them into the classes root (wine)
        // gets the scheme in the root as well.
        registerIn(HKEY_CURRENT_USER, L"Software\\Classes\\" + m_scheme, command);
        HKEY found = nullptr;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, m_scheme.c_str(), 0, KEY_READ, &found) == ERROR_SUCCESS) {
            RegCloseKey(found);
        } else {
            registerIn(HKEY_CLASSES_ROOT, m_scheme, command);
            m_inRoot = true;
        }
    }
    ~ScratchScheme()
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\Classes\\" + m_scheme).c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, (L"Software\\Classes\\" + m_scheme).c_str());
        if (m_inRoot) {
            RegDeleteTreeW(HKEY_CLASSES_ROOT, m_scheme.c_str());
            RegDeleteKeyW(HKEY_CLASSES_ROOT, m_scheme.c_str());
        }
    }

    const std::wstring& scheme() const { return m_scheme; }

private:
    static void registerIn(HKEY root, const std::wstring& key, const std::wstring& command)
    {
        setText(root, key, L"", L"URL:Kastorel test");
        setText(root, key, L"URL Protocol", L"");
        setText(root, key + L"\\shell\\open\\command", L"", command);
    }

    static void setText(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& text)
    {
        RegSetKeyValueW(root, key.c_str(), name, REG_SZ, text.c_str(), DWORD((text.size() + 1) * sizeof(wchar_t)));
    }

    std::wstring m_scheme;
    bool m_inRoot = false;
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
    const ScratchScheme scheme(record);
    // Passed on unit for unit, characters beyond ASCII included.
    const std::wstring url = scheme.scheme() + L":///C:/Users/Zo\u00eb/kastorel-timeline.html";
    ks_webview_open(reinterpret_cast<const uint16_t*>(L"Kastorel"), reinterpret_cast<const uint16_t*>(url.c_str()));
    EXPECT_EQ(awaitRecord(record), url);
}

// As the scheme's handler: write the URL down and end.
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
