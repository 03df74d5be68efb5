// Monitor list and screen copies over Xlib, RandR and MIT-SHM. Every call
// opens its own connection (see X11Connection.h) and gives back every
// server and client resource it made, on every path.
#include "Capture/X11MonitorSource.h"

#include "Capture/X11Connection.h"

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>

namespace kastorel {

namespace {

struct MonitorsDeleter {
    void operator()(XRRMonitorInfo* monitors) const { XRRFreeMonitors(monitors); }
};

struct ImageDeleter {
    void operator()(XImage* image) const { XDestroyImage(image); }
};
using ImagePtr = std::unique_ptr<XImage, ImageDeleter>;

// An image whose pixel memory is a shared segment that the image does not own.
struct SharedImageDeleter {
    void operator()(XImage* image) const
    {
        image->data = nullptr;
        XDestroyImage(image);
    }
};

std::int32_t clampToInt32(std::int64_t value)
{
    return std::int32_t(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
        std::numeric_limits<std::int32_t>::max()));
}

MonitorRect rectOf(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height)
{
    return { clampToInt32(x), clampToInt32(y), clampToInt32(x + width), clampToInt32(y + height) };
}

bool hasMonitorList(Display* display)
{
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    return XRRQueryExtension(display, &eventBase, &errorBase)
        && XRRQueryVersion(display, &major, &minor)
        && (major > 1 || (major == 1 && minor >= 5));
}

// One colour channel of a TrueColor pixel, scaled to 8 bits.
class Channel {
public:
    explicit Channel(unsigned long mask)
        : m_mask(mask)
        , m_shift(mask ? std::countr_zero(mask) : 0)
        , m_max(mask ? mask >> m_shift : 0)
    {
    }

    std::uint8_t of(unsigned long pixel) const
    {
        if (!m_max)
            return 0;
        return std::uint8_t(((pixel & m_mask) >> m_shift) * 255 / m_max);
    }

private:
    unsigned long m_mask;
    int m_shift;
    unsigned long m_max;
};

// The image's pixels as tight rows of B, G, R and a fourth byte.
std::optional<std::vector<std::uint8_t>> toBGRA(XImage& image)
{
    if (image.width <= 0 || image.height <= 0 || !image.data)
        return std::nullopt;
    const auto width = std::size_t(image.width);
    const auto height = std::size_t(image.height);
    const auto rowBytes = width * 4;
    std::vector<std::uint8_t> pixels(rowBytes * height);

    // The usual 24-bit TrueColor layout already is B, G, R, x in memory.
    const bool alreadyBGRx = image.format == ZPixmap && image.bits_per_pixel == 32
        && image.byte_order == LSBFirst && image.red_mask == 0xff0000 && image.green_mask == 0xff00
        && image.blue_mask == 0xff && std::size_t(image.bytes_per_line) >= rowBytes;
    if (alreadyBGRx) {
        for (std::size_t y = 0; y < height; ++y)
            std::memcpy(pixels.data() + y * rowBytes, image.data + y * std::size_t(image.bytes_per_line), rowBytes);
        return pixels;
    }

    if (!image.red_mask || !image.green_mask || !image.blue_mask)
        return std::nullopt;
    const Channel red(image.red_mask);
    const Channel green(image.green_mask);
    const Channel blue(image.blue_mask);
    auto* out = pixels.data();
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const auto pixel = XGetPixel(&image, x, y);
            *out++ = blue.of(pixel);
            *out++ = green.of(pixel);
            *out++ = red.of(pixel);
            *out++ = 0;
        }
    }
    return pixels;
}

// A System V shared memory segment, mapped into this process.
class SharedSegment {
public:
    explicit SharedSegment(std::size_t size)
    {
        m_id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (m_id < 0)
            return;
        void* address = shmat(m_id, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            remove();
            return;
        }
        m_address = static_cast<char*>(address);
    }

    ~SharedSegment()
    {
        if (m_address)
            shmdt(m_address);
        remove();
    }

    SharedSegment(const SharedSegment&) = delete;
    SharedSegment& operator=(const SharedSegment&) = delete;

    bool isMapped() const { return m_address != nullptr; }
    int id() const { return m_id; }
    char* address() const { return m_address; }

    // The segment lives on while it is attached anywhere; once the server has
    // attached it too, removing the id leaves nothing behind if this process
    // or the server dies.
    void remove()
    {
        if (m_id >= 0)
            shmctl(m_id, IPC_RMID, nullptr);
        m_id = -1;
    }

private:
    int m_id = -1;
    char* m_address = nullptr;
};

// The server's attachment of a shared segment.
class ServerAttachment {
public:
    ServerAttachment(X11Connection& connection, XShmSegmentInfo& info)
        : m_connection(connection)
        , m_info(info)
    {
        XShmAttach(connection.display(), &info);
        m_attached = connection.roundTripSucceeded();
    }

    ~ServerAttachment()
    {
        if (!m_attached)
            return;
        XShmDetach(m_connection.display(), &m_info);
        // The segment is detached here right after; the server must let go first.
        m_connection.roundTripSucceeded();
    }

    ServerAttachment(const ServerAttachment&) = delete;
    ServerAttachment& operator=(const ServerAttachment&) = delete;

    bool isAttached() const { return m_attached; }

private:
    X11Connection& m_connection;
    XShmSegmentInfo& m_info;
    bool m_attached = false;
};

enum class Outcome { Copied, Failed, Unsupported };

struct CopyResult {
    Outcome outcome;
    std::optional<std::vector<std::uint8_t>> pixels;
};

CopyResult copyThroughSharedMemory(X11Connection& connection, const MonitorRect& rect)
{
    Display* display = connection.display();
    if (!XShmQueryExtension(display))
        return { Outcome::Unsupported, std::nullopt };

    const int screen = DefaultScreen(display);
    XShmSegmentInfo info {};
    std::unique_ptr<XImage, SharedImageDeleter> image(XShmCreateImage(display, DefaultVisual(display, screen),
        unsigned(DefaultDepth(display, screen)), ZPixmap, nullptr, &info, unsigned(rect.width()),
        unsigned(rect.height())));
    if (!image)
        return { Outcome::Failed, std::nullopt };

    SharedSegment segment(std::size_t(image->bytes_per_line) * std::size_t(image->height));
    if (!segment.isMapped())
        return { Outcome::Unsupported, std::nullopt };
    info.shmid = segment.id();
    info.shmaddr = image->data = segment.address();
    info.readOnly = False;

    // A server on another host cannot attach the segment.
    ServerAttachment attachment(connection, info);
    if (!attachment.isAttached())
        return { connection.isBroken() ? Outcome::Failed : Outcome::Unsupported, std::nullopt };
    segment.remove();

    const bool copied = XShmGetImage(display, connection.root(), image.get(), rect.left, rect.top, AllPlanes);
    if (!copied || !connection.roundTripSucceeded())
        return { Outcome::Failed, std::nullopt };
    return { Outcome::Copied, toBGRA(*image) };
}

std::optional<std::vector<std::uint8_t>> copyThroughGetImage(X11Connection& connection, const MonitorRect& rect)
{
    ImagePtr image(XGetImage(connection.display(), connection.root(), rect.left, rect.top,
        unsigned(rect.width()), unsigned(rect.height()), AllPlanes, ZPixmap));
    if (!connection.roundTripSucceeded() || !image)
        return std::nullopt;
    return toBGRA(*image);
}

} // namespace

X11MonitorSource::X11MonitorSource()
    : X11MonitorSource(Options {})
{
}

X11MonitorSource::X11MonitorSource(Options options)
    : m_options(std::move(options))
{
}

std::vector<MonitorRect> X11MonitorSource::monitorRects()
{
    X11Connection connection(m_options.displayName);
    if (!connection.isOpen())
        return {};
    Display* display = connection.display();

    if (!hasMonitorList(display)) {
        const int screen = DefaultScreen(display);
        return { rectOf(0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)) };
    }

    int count = 0;
    std::unique_ptr<XRRMonitorInfo, MonitorsDeleter> monitors(
        XRRGetMonitors(display, connection.root(), True, &count));
    if (!monitors || !connection.roundTripSucceeded())
        return {};
    std::vector<MonitorRect> rects;
    rects.reserve(std::size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        const auto& monitor = monitors.get()[i];
        rects.push_back(rectOf(monitor.x, monitor.y, monitor.width, monitor.height));
    }
    return rects;
}

std::optional<std::vector<std::uint8_t>> X11MonitorSource::copyRect(const MonitorRect& rect)
{
    // The protocol carries a rectangle as 16-bit fields; anything larger
    // would be cut silently and copy the wrong place.
    constexpr std::int64_t maxSide = std::numeric_limits<std::uint16_t>::max();
    constexpr auto fitsOrigin = [](std::int32_t v) {
        return v >= std::numeric_limits<std::int16_t>::min() && v <= std::numeric_limits<std::int16_t>::max();
    };
    if (rect.width() <= 0 || rect.height() <= 0 || rect.width() > maxSide || rect.height() > maxSide
        || !fitsOrigin(rect.left) || !fitsOrigin(rect.top))
        return std::nullopt;
    X11Connection connection(m_options.displayName);
    if (!connection.isOpen())
        return std::nullopt;

    if (m_options.transfer != X11PixelTransfer::GetImage) {
        auto shared = copyThroughSharedMemory(connection, rect);
        if (shared.outcome == Outcome::Copied)
            return std::move(shared.pixels);
        if (shared.outcome == Outcome::Failed || m_options.transfer == X11PixelTransfer::SharedMemory)
            return std::nullopt;
    }
    return copyThroughGetImage(connection, rect);
}

} // namespace kastorel
