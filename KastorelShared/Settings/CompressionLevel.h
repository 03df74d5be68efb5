// How strongly saved captures are compressed, and the JPEG quality each
// level gives the encoder.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string_view>

namespace kastorel {

class CompressionLevel {
public:
    enum Case { none, low, medium, high };

    constexpr CompressionLevel(Case value) : m_case(value) { }

    // Exact, case-sensitive match of the whole text.
    static constexpr std::optional<CompressionLevel> fromRawValue(std::string_view text)
    {
        for (auto level : allCases()) {
            if (level.rawValue() == text)
                return level;
        }
        return std::nullopt;
    }

    static constexpr std::array<CompressionLevel, 4> allCases() { return { none, low, medium, high }; }

    constexpr Case value() const { return m_case; }

    constexpr std::string_view rawValue() const
    {
        switch (m_case) {
        case low: return "low";
        case medium: return "medium";
        case high: return "high";
        case none: break;
        }
        return "none";
    }

    constexpr double jpegQuality() const
    {
        switch (m_case) {
        case low: return 0.85;
        case medium: return 0.7;
        case high: return 0.5;
        case none: break;
        }
        return 1.0;
    }

    friend constexpr bool operator==(CompressionLevel a, CompressionLevel b) { return a.m_case == b.m_case; }

private:
    Case m_case;
};

// What recognition should favour. Nothing acts on it yet besides the setting.
class OCRAccuracy {
public:
    enum Case { fast, accurate };

    constexpr OCRAccuracy(Case value) : m_case(value) { }

    static constexpr std::optional<OCRAccuracy> fromRawValue(std::string_view text)
    {
        for (auto accuracy : allCases()) {
            if (accuracy.rawValue() == text)
                return accuracy;
        }
        return std::nullopt;
    }

    static constexpr std::array<OCRAccuracy, 2> allCases() { return { fast, accurate }; }

    constexpr Case value() const { return m_case; }
    constexpr std::string_view rawValue() const { return m_case == accurate ? "accurate" : "fast"; }

    friend constexpr bool operator==(OCRAccuracy a, OCRAccuracy b) { return a.m_case == b.m_case; }

private:
    Case m_case;
};

} // namespace kastorel

template<>
struct std::hash<kastorel::CompressionLevel> {
    std::size_t operator()(kastorel::CompressionLevel level) const noexcept
    {
        return std::hash<std::string_view>{}(level.rawValue());
    }
};

template<>
struct std::hash<kastorel::OCRAccuracy> {
    std::size_t operator()(kastorel::OCRAccuracy accuracy) const noexcept
    {
        return std::hash<std::string_view>{}(accuracy.rawValue());
    }
};
