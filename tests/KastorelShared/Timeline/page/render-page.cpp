// Writes a timeline page for the browser tests through the program's own
// page generator. Reads {"storageDir": ..., "captures": [{"ts", "imagePath",
// "ocrText", "aiSummary"}]} from standard input (a missing or null text is an
// absent one), writes the page to the page folder (the caller points
// XDG_RUNTIME_DIR at a folder of its own) and prints the page's URL. JSON
// holds only Unicode text, so a member named with "Hex" after it
// ("ocrTextHex", "imagePathHex"...) gives raw bytes in hexadecimal instead.
#include "Timeline/TimelineHTML.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <iostream>
#include <stdexcept>

using namespace kastorel;

namespace {

std::string bytesFromHex(const std::string& hex)
{
    if (hex.size() % 2 != 0)
        throw std::invalid_argument("odd number of hexadecimal digits: " + hex);
    std::string bytes;
    for (std::size_t at = 0; at < hex.size(); at += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
    return bytes;
}

std::optional<std::string> optionalText(const nlohmann::json& row, const std::string& name)
{
    if (row.contains(name + "Hex"))
        return bytesFromHex(row[name + "Hex"].get<std::string>());
    if (!row.contains(name) || row[name].is_null())
        return std::nullopt;
    return row[name].get<std::string>();
}

} // namespace

int main()
{
    try {
        const nlohmann::json request = nlohmann::json::parse(std::cin);
        std::vector<Capture> captures;
        for (const nlohmann::json& row : request.at("captures")) {
            const auto micros = std::llround(row.at("ts").get<double>() * 1e6);
            captures.emplace_back(std::nullopt, Timestamp{std::chrono::microseconds{micros}}, 1,
                optionalText(row, "imagePath").value(), std::nullopt, std::nullopt,
                optionalText(row, "ocrText"), optionalText(row, "aiSummary"), false);
        }
        std::cout << TimelineHTML::write(captures, request.at("storageDir").get<std::string>()) << '\n';
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "render-page: " << error.what() << '\n';
        return 1;
    }
}
