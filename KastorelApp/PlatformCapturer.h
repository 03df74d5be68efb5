// The screen capturer of the platform the program was built for.
#pragma once

#include "Protocols/ScreenCapturing.h"

#include <memory>

namespace kastorel {

std::shared_ptr<ScreenCapturing> makePlatformScreenCapturer();

} // namespace kastorel
