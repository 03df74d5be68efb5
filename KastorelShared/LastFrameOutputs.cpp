// Keeping one frame per display and what it gave.
#include "LastFrameOutputs.h"

#include <algorithm>

namespace kastorel {

LastFrameOutputs::Outputs& LastFrameOutputs::outputsFor(std::uint32_t displayID, const CapturedImage& image)
{
    auto found = m_kept.find(displayID);
    // Equal sizes and pixels; a frame that shares the kept one's buffer is
    // equal without a look at the bytes.
    if (found != m_kept.end() && found->second.image == image)
        return found->second.outputs;
    if (found != m_kept.end())
        m_kept.erase(found);
    return m_kept.insert_or_assign(displayID, Kept { image, {} }).first->second.outputs;
}

void LastFrameOutputs::keepOnly(const std::vector<DisplayFrame>& frames)
{
    std::erase_if(m_kept, [&](const auto& kept) {
        return std::none_of(frames.begin(), frames.end(),
            [&](const DisplayFrame& frame) { return frame.displayID == kept.first; });
    });
}

} // namespace kastorel
