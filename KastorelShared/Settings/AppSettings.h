// The persisted settings. The object keeps no copy of any value: every read
// asks the store and applies the default at that moment, every write goes to
// the store at once, so the menu's changes reach the capture loop at its next
// read. Defaults are never written.
#pragma once

#include "Settings/CompressionLevel.h"
#include "Settings/KeyValueStore.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kastorel {

inline constexpr std::string_view kApplicationIdentifier = "org.kastorel.Kastorel";

class AppSettings {
public:
    // The user's store of that name, or the process's default store when the
    // name is refused; the secret under the same identifier in the keyring.
    explicit AppSettings(std::string_view suiteName = kApplicationIdentifier);
    // Over given stores (tests, and platforms with a store of their own).
    AppSettings(std::shared_ptr<KeyValueStore> defaults, std::shared_ptr<SecretStore> secrets);

    std::int64_t captureInterval() const;
    void setCaptureInterval(std::int64_t seconds);

    CompressionLevel compression() const;
    void setCompression(CompressionLevel level);

    std::vector<std::uint32_t> enabledDisplayIDs() const;
    void setEnabledDisplayIDs(const std::vector<std::uint32_t>& ids);

    std::vector<std::string> excludedBundleIDs() const;
    void setExcludedBundleIDs(const std::vector<std::string>& names);

    std::optional<std::int64_t> retentionDays() const;
    void setRetentionDays(std::optional<std::int64_t> days);

    std::filesystem::path storageLocation() const;
    void setStorageLocation(const std::filesystem::path& folder);

    bool ocrEnabled() const;
    void setOcrEnabled(bool enabled);

    OCRAccuracy ocrAccuracy() const;
    void setOcrAccuracy(OCRAccuracy accuracy);

    std::string ocrLanguage() const;
    void setOcrLanguage(const std::string& language);

    bool launchAtLogin() const;
    void setLaunchAtLogin(bool launch);

    bool claudeEnabled() const;
    void setClaudeEnabled(bool enabled);

    std::optional<std::string> claudeAPIKey() const;
    void setClaudeAPIKey(const std::optional<std::string>& key);

    std::filesystem::path archiveSourcePath() const;
    void setArchiveSourcePath(const std::filesystem::path& folder);

    const std::shared_ptr<KeyValueStore>& defaults() const { return m_defaults; }

private:
    std::filesystem::path folderPath(const std::string& key) const;
    // The stored truth value, or the fallback for an absent key or a value
    // of another kind.
    bool truthValueOr(const char* key, bool fallback) const;

    std::shared_ptr<KeyValueStore> m_defaults;
    std::shared_ptr<SecretStore> m_secrets;
};

} // namespace kastorel
