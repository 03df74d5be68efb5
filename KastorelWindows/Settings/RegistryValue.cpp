// Settings values as registry data. A value goes into the registry's own
// form where it has one, so the registry editor shows it as it is; the rest
// goes in as JSON text in a binary value.
#include "Settings/RegistryValue.h"

#include "Platform/WindowsText.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace kastorel {

using nlohmann::json;

namespace {

template<typename Number>
RegistryData numberData(DWORD type, Number number)
{
    RegistryData data { type, std::vector<std::uint8_t>(sizeof number) };
    std::memcpy(data.bytes.data(), &number, sizeof number);
    return data;
}

void appendUnits(std::vector<std::uint8_t>& bytes, std::wstring_view units)
{
    const auto* first = reinterpret_cast<const std::uint8_t*>(units.data());
    bytes.insert(bytes.end(), first, first + units.size() * sizeof(wchar_t));
    const wchar_t terminator = L'\0';
    const auto* end = reinterpret_cast<const std::uint8_t*>(&terminator);
    bytes.insert(bytes.end(), end, end + sizeof terminator);
}

// A registry text ends at its first NUL, and in a list an empty text ends
// the list: such texts only fit the JSON form.
bool fitsRegistryText(const json& value)
{
    return value.is_string() && value.get_ref<const std::string&>().find('\0') == std::string::npos;
}

bool fitsRegistryTextList(const json& value)
{
    return value.is_array() && std::all_of(value.begin(), value.end(), [](const json& element) {
        return fitsRegistryText(element) && !element.get_ref<const std::string&>().empty();
    });
}

RegistryData jsonData(const json& value)
{
    // Texts that are not UTF-8 are kept with U+FFFD in their place, so the
    // data always parses again.
    const std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
    return { REG_BINARY, std::vector<std::uint8_t>(text.begin(), text.end()) };
}

std::wstring_view unitsOf(const std::vector<std::uint8_t>& bytes)
{
    return { reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t) };
}

std::wstring_view upToNul(std::wstring_view units)
{
    return units.substr(0, std::min(units.find(L'\0'), units.size()));
}

json textList(std::wstring_view units)
{
    json list = json::array();
    while (!units.empty()) {
        const std::wstring_view text = upToNul(units);
        if (text.empty())
            break;
        list.push_back(narrowToUtf8(text));
        units.remove_prefix(std::min(text.size() + 1, units.size()));
    }
    return list;
}

json binaryValue(const std::vector<std::uint8_t>& bytes)
{
    return json::binary(std::vector<std::uint8_t>(bytes));
}

} // namespace

RegistryData registryDataOf(const json& value)
{
    if (value.is_boolean())
        return numberData<DWORD>(REG_DWORD, value.get<bool>() ? 1 : 0);
    if (value.is_number_integer() && !value.is_number_unsigned())
        return numberData<std::int64_t>(REG_QWORD, value.get<std::int64_t>());
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return numberData<std::int64_t>(REG_QWORD, value.get<std::int64_t>());
    if (fitsRegistryText(value)) {
        RegistryData data { REG_SZ, {} };
        appendUnits(data.bytes, widenUtf8(value.get_ref<const std::string&>()));
        return data;
    }
    if (fitsRegistryTextList(value)) {
        RegistryData data { REG_MULTI_SZ, {} };
        for (const json& element : value)
            appendUnits(data.bytes, widenUtf8(element.get_ref<const std::string&>()));
        // The empty text that closes the list.
        appendUnits(data.bytes, {});
        return data;
    }
    return jsonData(value);
}

json valueOfRegistryData(DWORD type, const std::vector<std::uint8_t>& bytes)
{
    switch (type) {
    case REG_DWORD:
        if (bytes.size() == sizeof(DWORD)) {
            DWORD number = 0;
            std::memcpy(&number, bytes.data(), sizeof number);
            if (number <= 1)
                return json(number == 1);
            return json(std::int64_t(number));
        }
        break;
    case REG_QWORD:
        if (bytes.size() == sizeof(std::int64_t)) {
            std::int64_t number = 0;
            std::memcpy(&number, bytes.data(), sizeof number);
            return json(number);
        }
        break;
    case REG_SZ:
    case REG_EXPAND_SZ:
        // Data written by hand may lack its closing NUL.
        return json(narrowToUtf8(upToNul(unitsOf(bytes))));
    case REG_MULTI_SZ:
        return textList(unitsOf(bytes));
    case REG_BINARY: {
        json parsed = json::parse(bytes.begin(), bytes.end(), nullptr, false);
        if (!parsed.is_discarded())
            return parsed;
        break;
    }
    default:
        break;
    }
    return binaryValue(bytes);
}

} // namespace kastorel
