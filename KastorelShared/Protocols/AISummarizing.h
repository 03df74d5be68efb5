// An optional service that summarises recognised text. Nothing in the
// system supplies one; the scheduler calls it when one is given.
#pragma once

#include <string>

namespace kastorel {

class AISummarizing {
public:
    virtual ~AISummarizing() = default;

    // The summary of a non-empty recognised text. May throw.
    virtual std::string summarize(const std::string& text) = 0;
};

} // namespace kastorel
