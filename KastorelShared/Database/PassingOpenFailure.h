// Telling a file store that could not be opened for a passing reason from
// one that will not open however often it is tried.
#pragma once

#include <exception>

namespace kastorel {

// True for what may pass by itself: a lock another process holds, a full
// disk, a folder that may not be written or is missing, an input/output
// error. False for the file itself: no database, damaged, written by a
// later version, a schema this version cannot bring up to date.
bool isPassingOpenFailure(const std::exception& error);

} // namespace kastorel
