// Serial ports on termios. The kernel's termios2 interface is used (not the C library's) so
// that any bit rate can be asked, not only the historical table of speeds; it cannot share a
// translation unit with <termios.h>, which is why nothing here includes that.
#include "platform/serial_port.h"

#include <asm/termbits.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <tuple>

static_assert(PLAT_LINE_DTR == TIOCM_DTR && PLAT_LINE_RTS == TIOCM_RTS && PLAT_LINE_CTS == TIOCM_CTS &&
              PLAT_LINE_DCD == TIOCM_CAR && PLAT_LINE_RI == TIOCM_RNG && PLAT_LINE_DSR == TIOCM_DSR);

namespace {

const char* const kPortPrefixes[] = {"ttyACM", "ttyS", "ttyUSB"};

// A port name split for sorting: its prefix and its number ("ttyS", 10).
bool SplitPortName(const std::string& name, std::string* prefix, long* number) {
    for (const char* p : kPortPrefixes) {
        const size_t length = std::strlen(p);
        if (name.size() <= length || name.compare(0, length, p) != 0) continue;
        const std::string digits = name.substr(length);
        if (digits.find_first_not_of("0123456789") != std::string::npos) return false;
        *prefix = p;
        *number = std::strtol(digits.c_str(), nullptr, 10);
        return true;
    }
    return false;
}

bool Exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// The serial core's placeholders for ports that are not there report the type 0 ("unknown").
bool IsPlaceholder(const std::string& sysEntry) {
    std::ifstream in(sysEntry + "/type");
    int type = -1;
    return in >> type && type == 0;
}

bool SpeedClose(unsigned actual, int32_t asked) {
    // A UART's divider reaches most rates only within a few per cent, which the far end's
    // receiver tolerates; a port that cannot come that close did not take the rate.
    const double difference = static_cast<double>(actual) - static_cast<double>(asked);
    return difference <= asked * 0.03 && difference >= -asked * 0.03;
}

}  // namespace

std::vector<std::string> PLAT_ListSerialPorts() {
    struct Entry {
        std::string prefix;
        long number;
        std::string name;
    };
    std::vector<Entry> entries;
    const std::string root = "/sys/class/tty";
    if (DIR* dir = opendir(root.c_str())) {
        while (const dirent* d = readdir(dir)) {
            Entry e{"", 0, d->d_name};
            if (!SplitPortName(e.name, &e.prefix, &e.number)) continue;
            const std::string sysEntry = root + "/" + e.name;
            if (!Exists(sysEntry + "/device") || IsPlaceholder(sysEntry)) continue;
            entries.push_back(e);
        }
        closedir(dir);
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.prefix, a.number) < std::tie(b.prefix, b.number);
    });
    std::vector<std::string> paths;
    for (const Entry& e : entries) paths.push_back("/dev/" + e.name);
    return paths;
}

std::string PLAT_SerialPortPathOfNumber(int number) {
    const std::vector<std::string> ports = PLAT_ListSerialPorts();
    if (number < 1 || static_cast<size_t>(number) > ports.size()) return "";
    return ports[static_cast<size_t>(number) - 1];
}

PLAT_SerialPort::PLAT_SerialPort() = default;

PLAT_SerialPort::~PLAT_SerialPort() {
    Close();
}

int PLAT_SerialPort::Open(const char* path) {
    Close();
    const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    // The advisory lock keeps out every other user of this program (root included, whom the
    // terminal's own exclusive mode does not stop); the exclusive mode keeps out the rest.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(fd);
        return error;
    }
    ioctl(fd, TIOCEXCL);
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        const int error = errno;
        close(fd);
        return error;
    }
    fd_ = fd;
    wakeFd_ = wake;
    return 0;
}

int PLAT_SerialPort::Configure(const T_SerialPortSettings& settings) {
    if (fd_ < 0) return EBADF;
    termios2 t{};
    if (ioctl(fd_, TCGETS2, &t) != 0) return errno;

    static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    if (settings.DataBits < 5 || settings.DataBits > 8 || settings.BitRate <= 0) return EINVAL;
    const tcflag_t size = kSizes[settings.DataBits - 5];
    tcflag_t parity = t.c_cflag & (PARENB | PARODD | CMSPAR);
    switch (settings.Parity) {
        case 'N':
            parity = 0;
            break;
        case 'O':
            parity = PARENB | PARODD;
            break;
        case 'E':
            parity = PARENB;
            break;
        case 'M':
            parity = PARENB | PARODD | CMSPAR;
            break;
        case PLAT_PARITY_KEEP:
            break;
        default:
            return EINVAL;
    }
    const tcflag_t stop = settings.StopBits == PLAT_ONE_STOP_BIT ? 0 : CSTOPB;

    // Raw binary input: no parity checking or marking, no break or character translation, no
    // software or hardware flow control, no echo or line editing; reads return what is there.
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                   IXANY | INPCK | IUCLC | IMAXBEL);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &=
        ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= size | parity | stop | CLOCAL | CREAD | BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = static_cast<speed_t>(settings.BitRate);
    t.c_ospeed = static_cast<speed_t>(settings.BitRate);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (ioctl(fd_, TCSETS2, &t) != 0) return errno;

    // The kernel answers success when it took any part of the settings; what it took is read
    // back (a pseudo-terminal, for one, always has 8 data bits and no parity).
    termios2 back{};
    if (ioctl(fd_, TCGETS2, &back) != 0) return errno;
    const tcflag_t framing = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;
    if ((back.c_cflag & framing) != (t.c_cflag & framing)) return EINVAL;
    if (!SpeedClose(back.c_ospeed, settings.BitRate)) return EINVAL;

    // DTR on, RTS off. Ports without modem lines (pseudo-terminals) refuse both; that is no
    // reason to refuse the port.
    int line = TIOCM_DTR;
    if (ioctl(fd_, TIOCMBIS, &line) != 0 && errno != ENOTTY && errno != EINVAL) return errno;
    line = TIOCM_RTS;
    if (ioctl(fd_, TIOCMBIC, &line) != 0 && errno != ENOTTY && errno != EINVAL) return errno;
    return 0;
}

ptrdiff_t PLAT_SerialPort::ReadAvailable(uint8_t* buffer, size_t size) {
    if (fd_ < 0) {
        errno = EBADF;
        return -1;
    }
    for (;;) {
        const ssize_t n = read(fd_, buffer, size);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        return -1;
    }
}

bool PLAT_SerialPort::WaitReadable(int timeoutMs) {
    if (fd_ < 0) return false;
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    if (poll(fds, 2, timeoutMs < 0 ? 0 : timeoutMs) <= 0) return false;
    if (fds[1].revents != 0) return false;
    return (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

void PLAT_SerialPort::Wake() {
    if (wakeFd_ < 0) return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(wakeFd_, &one, sizeof one);
}

ptrdiff_t PLAT_SerialPort::WriteAvailable(const uint8_t* data, size_t size) {
    if (fd_ < 0) {
        errno = EBADF;
        return -1;
    }
    for (;;) {
        const ssize_t n = write(fd_, data, size);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        return -1;
    }
}

bool PLAT_SerialPort::WaitWritable(int timeoutMs) {
    if (fd_ < 0) return false;
    pollfd fd{fd_, POLLOUT, 0};
    for (;;) {
        const int n = poll(&fd, 1, timeoutMs < 0 ? 0 : timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        return n > 0 && (fd.revents & POLLOUT) != 0;
    }
}

int PLAT_SerialPort::SetHardwareFlowControl(bool on) {
    if (fd_ < 0) return EBADF;
    termios2 t{};
    if (ioctl(fd_, TCGETS2, &t) != 0) return errno;
    if (on) {
        t.c_cflag |= CRTSCTS;
    } else {
        t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    }
    return ioctl(fd_, TCSETS2, &t) != 0 ? errno : 0;
}

int PLAT_SerialPort::SetModemLines(int setMask, int clearMask) {
    if (fd_ < 0) return EBADF;
    if (setMask != 0 && ioctl(fd_, TIOCMBIS, &setMask) != 0) return errno;
    if (clearMask != 0 && ioctl(fd_, TIOCMBIC, &clearMask) != 0) return errno;
    return 0;
}

int PLAT_SerialPort::SetBreak(bool on) {
    if (fd_ < 0) return EBADF;
    return ioctl(fd_, on ? TIOCSBRK : TIOCCBRK) != 0 ? errno : 0;
}

int PLAT_SerialPort::GetModemLines(int* lines) {
    if (fd_ < 0) return EBADF;
    int bits = 0;
    if (ioctl(fd_, TIOCMGET, &bits) != 0) return errno;
    if (lines != nullptr) *lines = bits;
    return 0;
}

void PLAT_SerialPort::Close() {
    if (fd_ >= 0) {
        ioctl(fd_, TIOCNXCL);
        close(fd_);  // also releases the advisory lock
        fd_ = -1;
    }
    if (wakeFd_ >= 0) {
        close(wakeFd_);
        wakeFd_ = -1;
    }
}
