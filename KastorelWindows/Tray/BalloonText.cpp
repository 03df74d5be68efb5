// Middle-cut shortening of UTF-16 text on code point boundaries.
#include "BalloonText.h"

namespace kastorel {

namespace {

bool isHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

std::u16string shortenedToFit(std::u16string_view text, std::size_t mostUnits)
{
    if (text.size() <= mostUnits)
        return std::u16string(text);
    if (mostUnits == 0)
        return {};

    // One unit goes to the ellipsis; of the rest, the start gets the odd one.
    const std::size_t kept = mostUnits - 1;
    std::size_t headEnd = kept - kept / 2;
    std::size_t tailStart = text.size() - kept / 2;
    // A pair across either cut is left out whole rather than halved.
    if (headEnd > 0 && isHighSurrogate(text[headEnd - 1]))
        --headEnd;
    if (tailStart < text.size() && isLowSurrogate(text[tailStart]))
        ++tailStart;

    std::u16string shortened(text.substr(0, headEnd));
    shortened += u'\u2026';
    shortened += text.substr(tailStart);
    return shortened;
}

} // namespace kastorel
