// The timeline page: the page template with the captures filled in as JSON,
// and the page file that the timeline window opens.
#pragma once

#include "Models/Capture.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kastorel {

class TimelineHTML {
public:
    TimelineHTML() = delete;

    // The page file's name in the page folder.
    static constexpr std::string_view pageFileName = "kastorel-timeline.html";
    // The template's data slot: the JSON array replaces these characters.
    static constexpr std::string_view dataPlaceholder = "/*__DATA__*/[]";

    // The whole page, one row per capture in the given order. A relative
    // imagePath is taken below storageDir; an absolute one (imported
    // records) as it is. Bytes of a text that are not UTF-8 show as U+FFFD.
    // Never fails.
    static std::string render(const std::vector<Capture>& captures, const std::filesystem::path& storageDir);

    // Renders the page and replaces the page file with it in one step, so a
    // reader sees the earlier page or the new one, never a part. Returns the
    // page file's URL whether or not the write succeeded.
    static std::string write(const std::vector<Capture>& captures, const std::filesystem::path& storageDir);

    // The page file: perUserFallbackFolder() joined with pageFileName.
    static std::filesystem::path pageFile();


    // The template as compiled in from timeline.html.
    static std::string_view pageTemplate();
};

} // namespace kastorel
