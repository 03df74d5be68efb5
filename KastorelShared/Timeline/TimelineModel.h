// The list of captures that the timeline page shows: the newest ones, or the
// matches of a search, as the store last returned them. A failing store
// shows here as an empty list; the model never reports it.
#pragma once

#include "Models/Capture.h"
#include "Protocols/DatabaseManaging.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kastorel {

class TimelineModel {
public:
    // How many captures an unfiltered timeline holds.
    static constexpr std::int64_t recentLimit = 100;

    // Does not touch the store.
    explicit TimelineModel(std::shared_ptr<DatabaseManaging> db);

    // The newest captures, newest first.
    void loadRecent();
    // Remembers the query, then loads the newest captures when it is empty
    // (spaces count as text) or every match of the store's full-text search.
    void update(std::string query);

    // Copies, so that a reader never sees the list change under it.
    std::vector<Capture> captures() const { return m_captures; }
    std::string query() const { return m_query; }

private:
    const std::shared_ptr<DatabaseManaging> m_db;
    std::vector<Capture> m_captures;
    std::string m_query;
};

} // namespace kastorel
