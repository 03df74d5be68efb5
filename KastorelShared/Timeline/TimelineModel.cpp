// The model's loads. The timeline has nowhere to show a store error, and an
// earlier list would pass for the current one, so a failed load empties it.
#include "Timeline/TimelineModel.h"

#include <exception>

namespace kastorel {

namespace {

template<typename Load>
std::vector<Capture> capturesOrNone(Load load)
{
    try {
        return load();
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

TimelineModel::TimelineModel(std::shared_ptr<DatabaseManaging> db)
    : m_db(std::move(db))
{
}

void TimelineModel::loadRecent()
{
    m_captures = capturesOrNone([&] { return m_db->fetchRecent(recentLimit); });
}

void TimelineModel::update(std::string query)
{
    m_query = std::move(query);
    if (m_query.empty())
        loadRecent();
    else
        m_captures = capturesOrNone([&] { return m_db->search(m_query); });
}

} // namespace kastorel
