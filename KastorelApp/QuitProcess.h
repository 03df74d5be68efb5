// How the program ends when the user chooses Quit.
#pragma once

namespace kastorel {

// Ends the process at once with status 0, from whichever thread calls it.
// The capture loop and the timeline window's thread are still running, so
// no static destructor and no exit handler may run: destroying the engine or
// GTK's state under those threads would crash the exit or hang it. Standard
// output and error are flushed first so that nothing already written is lost.
[[noreturn]] void quitProcess();

} // namespace kastorel
