#include "support/TemporaryDirectory.h"

#include <random>
#include <stdexcept>
#include <string>

namespace kastorel::testing {

// A random name below the temporary folder, taken only if nobody has it
// yet; readable by this user alone where the file system knows owners.
TemporaryDirectory::TemporaryDirectory()
{
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device entropy;
    std::uniform_int_distribution<int> letter(0, 35);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "kastorel-test.";
        for (int i = 0; i < 10; ++i) {
            const int value = letter(entropy);
            name += static_cast<char>(value < 10 ? '0' + value : 'a' + value - 10);
        }
        std::error_code error;
        if (std::filesystem::create_directory(base / name, error)) {
            m_path = base / name;
            std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                std::filesystem::perm_options::replace, error);
            return;
        }
        if (error)
            break;
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TemporaryDirectory::~TemporaryDirectory()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

} // namespace kastorel::testing
