// Whether this platform's files carry POSIX permission bits (owner, group
// and others). Windows keeps only a read-only flag, so a test of those bits
// has nothing to check there and says so by skipping.
#pragma once

namespace kastorel::testing {

// Found by trying: a new file given 0640 must read back as 0640.
bool filesHavePermissionBits();

} // namespace kastorel::testing
