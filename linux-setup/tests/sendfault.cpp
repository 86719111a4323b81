// Preloaded into the tools dialog's test: refuses the one configuration
// datagram whose parameter letter NRX_FAIL_CONFIG_PARAM names, the way a
// local firewall refuses a packet (EPERM), and lets every other send through.
// Without the variable it changes nothing.
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>

#include <cstddef>

namespace {

// 'B', '[', six MAC bytes, ']', 'Y', then at offset 25 the parameter letter.
constexpr std::size_t configHeaderSize = 26;

bool refused(const unsigned char *head, std::size_t size)
{
    const char *letter = getenv("NRX_FAIL_CONFIG_PARAM");
    if (!letter || strlen(letter) != 1 || size < configHeaderSize)
        return false;
    return head[0] == 'B' && head[1] == '[' && head[8] == ']' && head[9] == 'Y' &&
           head[25] == static_cast<unsigned char>(letter[0]);
}

template <typename Function> Function next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" ssize_t sendmsg(int fd, const struct msghdr *message, int flags)
{
    static const auto real = next<ssize_t (*)(int, const struct msghdr *, int)>("sendmsg");
    unsigned char head[configHeaderSize];
    std::size_t size = 0;
    for (std::size_t i = 0; message && i < message->msg_iovlen; ++i) {
        const iovec &piece = message->msg_iov[i];
        const std::size_t take =
            piece.iov_len < configHeaderSize - size ? piece.iov_len : configHeaderSize - size;
        memcpy(head + size, piece.iov_base, take);
        size += take;
    }
    if (refused(head, size)) {
        errno = EPERM;
        return -1;
    }
    return real(fd, message, flags);
}

extern "C" ssize_t sendto(int fd, const void *buffer, size_t length, int flags, const struct sockaddr *to,
                          socklen_t toLength)
{
    static const auto real =
        next<ssize_t (*)(int, const void *, size_t, int, const struct sockaddr *, socklen_t)>("sendto");
    if (refused(static_cast<const unsigned char *>(buffer), length)) {
        errno = EPERM;
        return -1;
    }
    return real(fd, buffer, length, flags, to, toLength);
}
