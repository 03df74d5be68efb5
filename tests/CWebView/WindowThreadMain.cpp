// The entry of the timeline window's test programs. The window's thread runs
// GTK until the process ends, as in the program, which ends through
// std::_Exit. Returning from main instead would run the libraries' teardown
// (Xlib frees its locks) while that thread still draws frames, and now and
// then crash after every test has passed; so these programs end as the
// program does, once the leak check, when there is one, has run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
#ifdef __SANITIZE_ADDRESS__
    __lsan_do_leak_check();
#endif
    std::fflush(nullptr);
    std::_Exit(result);
}
