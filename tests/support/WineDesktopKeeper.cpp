// Keeps a wine session's desktop alive while the tests run in it. Wine ends
// its desktop process, and then its server, a moment after the last program
// with a window ends; every test program would then start them again (and
// they would hold on to that test's output, so the test runner would wait
// for them). This program holds one message-only window, never shown, for
// as long as it runs. It says "ready" on its output once the window exists;
// the session script ends it by its process id.
#include <windows.h>

#include <cstdio>

namespace {

LRESULT CALLBACK keeperProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

int main()
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = keeperProcedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"KastorelWineDesktopKeeper";
    if (!RegisterClassW(&windowClass))
        return 1;
    const HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0,
        HWND_MESSAGE, nullptr, instance, nullptr);
    if (!window)
        return 1;
    std::puts("ready");
    std::fflush(stdout);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    return 0;
}
