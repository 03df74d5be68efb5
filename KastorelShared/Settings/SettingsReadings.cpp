// How a stored value of any kind is read as text, list, integer or truth
// value.
#include "Settings/SettingsReadings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace kastorel::SettingsReadings {

using nlohmann::json;

namespace {

std::optional<std::int64_t> integralValue(const json& value)
{
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned())
        return static_cast<std::int64_t>(value.get<std::uint64_t>());
    return std::nullopt;
}

std::optional<std::int64_t> fractionCutTowardZero(const json& value)
{
    if (!value.is_number_float())
        return std::nullopt;
    double number = value.get<double>();
    if (!std::isfinite(number))
        return std::nullopt;
    number = std::trunc(number);
    if (number < -9.2233720368547758e18 || number >= 9.2233720368547758e18)
        return std::nullopt;
    return static_cast<std::int64_t>(number);
}

std::string lowercased(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
        [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

} // namespace

std::optional<std::string> text(const std::optional<json>& value)
{
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

std::optional<std::vector<json>> list(const std::optional<json>& value)
{
    if (!value || !value->is_array())
        return std::nullopt;
    return value->get<std::vector<json>>();
}

std::optional<std::vector<std::string>> textList(const std::optional<json>& value)
{
    if (!value || !value->is_array())
        return std::nullopt;
    std::vector<std::string> texts;
    texts.reserve(value->size());
    for (const auto& element : *value) {
        if (!element.is_string())
            return std::nullopt;
        texts.push_back(element.get<std::string>());
    }
    return texts;
}

std::int64_t integer(const std::optional<json>& value)
{
    if (!value)
        return 0;
    if (auto number = integralValue(*value))
        return *number;
    if (auto number = fractionCutTowardZero(*value))
        return *number;
    if (value->is_boolean())
        return value->get<bool>() ? 1 : 0;
    if (value->is_string()) {
        const auto& digits = value->get_ref<const std::string&>();
        std::int64_t number = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (error == std::errc{} && end == digits.data() + digits.size())
            return number;
    }
    return 0;
}

bool truthValue(const std::optional<json>& value)
{
    if (!value)
        return false;
    if (value->is_boolean())
        return value->get<bool>();
    if (value->is_number())
        return value->get<double>() != 0.0;
    if (value->is_string()) {
        auto word = lowercased(value->get<std::string>());
        return word == "true" || word == "yes" || word == "1";
    }
    return false;
}

bool holdsInteger(const std::optional<json>& value)
{
    return value && value->is_number_integer();
}

bool holdsTruthValue(const std::optional<json>& value)
{
    return value && value->is_boolean();
}

std::optional<std::uint32_t> displayNumber(const json& element)
{
    std::optional<std::int64_t> number = integralValue(element);
    if (!number && element.is_number_float()) {
        double fraction = element.get<double>();
        if (std::isfinite(fraction) && std::trunc(fraction) == fraction)
            number = fractionCutTowardZero(element);
    }
    if (!number)
        return std::nullopt;
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(*number) & 0xFFFF'FFFFu);
}

} // namespace kastorel::SettingsReadings
