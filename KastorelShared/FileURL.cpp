// File URLs for local paths: the separators of the path's style, then
// percent-encoding of every byte that is not plain in a URL path.
#include "FileURL.h"

#include <algorithm>

namespace kastorel {

namespace {

// Only the unreserved characters of RFC 3986, ':' and '/' stand for
// themselves. The sub-delimiters are legal in a URL's path too, but the
// timeline page puts these URLs into markup, where a quote or an ampersand
// could mean something: encoding them costs nothing.
bool standsForItself(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    constexpr std::string_view plain = "-._~:/";
    return plain.find(static_cast<char>(c)) != std::string_view::npos;
}

void appendEncoded(std::string& url, std::string_view text)
{
    constexpr char hex[] = "0123456789ABCDEF";
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (standsForItself(c)) {
            url += ch;
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 0xF];
        }
    }
}

} // namespace

std::string fileURL(std::string_view pathText, PathStyle style)
{
    std::string path(pathText);
    if (style == PathStyle::windows)
        std::replace(path.begin(), path.end(), '\\', '/');

    // A POSIX path brings the slash that opens the URL's path; a Windows
    // path starts with its drive, so the URL supplies that slash itself.
    const bool bringsItsSlash = style == PathStyle::posix && path.starts_with('/');
    std::string url = bringsItsSlash ? "file://" : "file:///";
    appendEncoded(url, path);
    return url;
}

std::string fileURL(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error)
        absolute = path;
#ifdef _WIN32
    const std::u8string text = absolute.u8string();
    return fileURL(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), PathStyle::windows);
#else
    return fileURL(absolute.native(), PathStyle::posix);
#endif
}

} // namespace kastorel
