// The ways AppSettings reads a stored value: each takes the raw value of a
// key and gives the reading the settings rely on. Kept apart from any store
// so that every store reads alike.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kastorel::SettingsReadings {

// The stored text; nothing for an absent key or a value of another kind.
std::optional<std::string> text(const std::optional<nlohmann::json>& value);
// The stored list with its elements; nothing when the value holds no list.
std::optional<std::vector<nlohmann::json>> list(const std::optional<nlohmann::json>& value);
// The stored list of texts; nothing unless every element is a text.
std::optional<std::vector<std::string>> textList(const std::optional<nlohmann::json>& value);
// Always an integer: the stored integer, a fraction cut toward zero, a truth
// value as 1 or 0, a text of decimal digits as its number; 0 otherwise.
std::int64_t integer(const std::optional<nlohmann::json>& value);
// Always a truth value: the stored one, a number other than 0, or the texts
// "true", "yes" and "1" in any letter case; false otherwise.
bool truthValue(const std::optional<nlohmann::json>& value);

// Kind tests.
bool holdsInteger(const std::optional<nlohmann::json>& value);
bool holdsTruthValue(const std::optional<nlohmann::json>& value);

// The element rule of a list of display numbers: an integer gives its low
// 32 bits, a fraction with no fractional part counts as an integer; any
// other element is dropped.
std::optional<std::uint32_t> displayNumber(const nlohmann::json& element);

} // namespace kastorel::SettingsReadings
