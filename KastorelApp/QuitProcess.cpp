// Quit: flush what was written to the standard streams, then end without
// unwinding anything (std::_Exit runs neither static destructors nor
// atexit/at_quick_exit handlers, and exists on every platform we build for).
#include "QuitProcess.h"

#include <cstdio>
#include <cstdlib>

namespace kastorel {

void quitProcess()
{
    std::fflush(nullptr);
    std::_Exit(0);
}

} // namespace kastorel
