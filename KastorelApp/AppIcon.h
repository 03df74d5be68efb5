// The program's icon, drawn in code so that no icon theme or image file has
// to be installed: a small screen with a recording dot on a blue tile. The
// notification-area icon, the desktop notification and the timeline window
// all show it.
#pragma once

#include <cstdint>
#include <vector>

namespace kastorel {

struct IconPixmap {
    int width = 0;
    int height = 0;
    // width × height pixels, row by row, 4 bytes each in the order alpha,
    // red, green, blue (ARGB32 in network byte order), not premultiplied.
    std::vector<std::uint8_t> argb;

    // The same pixels with the bytes of each in the order red, green, blue,
    // alpha, as most toolkits take them.
    std::vector<std::uint8_t> rgba() const;
};

// The icon at size × size pixels, edges smoothed for that size.
IconPixmap drawAppIcon(int size);

} // namespace kastorel
