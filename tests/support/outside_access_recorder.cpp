// Preloaded (LD_PRELOAD) into a program under test, and so into every process it starts
// with its environment: each host name that is asked of the resolver, and each connection
// tried to an address outside the machine, is refused and written as one line to the file
// that NOCTAVO_TEST_OUTSIDE_LOG names: "lookup <name> by <process>" or "connect <address> by
// <process>". Loopback names and addresses pass untouched, so that a program pointed at a
// local server works as it would without this. It stands in for the resolver's calls that
// such programs make (getaddrinfo and the gethostbyname family) and for connect().
#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr const char* kLogVariable = "NOCTAVO_TEST_OUTSIDE_LOG";

void note(const std::string& what) {
    const char* path = std::getenv(kLogVariable);
    if (path == nullptr || *path == '\0') return;
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // One write to a file opened for appending: lines of other threads and processes do
    // not cut into it.
    const std::string line = what + " by " + program_invocation_short_name + "\n";
    [[maybe_unused]] const ssize_t written = write(fd, line.data(), line.size());
    close(fd);
}

bool loopback_v4(const in_addr& address) { return (ntohl(address.s_addr) >> 24) == 127 || address.s_addr == 0; }

bool loopback_v6(const in6_addr& address) {
    static constexpr std::uint8_t kLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    static constexpr std::uint8_t kAny[16] = {};
    static constexpr std::uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(address.s6_addr, kLoopback, 16) == 0 || std::memcmp(address.s6_addr, kAny, 16) == 0) return true;
    return std::memcmp(address.s6_addr, kMappedPrefix, 12) == 0 && address.s6_addr[12] == 127;
}

// An address written out in numbers: no lookup, whatever it names (connect() judges it).
bool numeric(const char* name) {
    in6_addr v6{};
    in_addr v4{};
    return inet_pton(AF_INET, name, &v4) == 1 || inet_pton(AF_INET6, name, &v6) == 1;
}

bool loopback_name(const char* name) {
    std::string_view text(name);
    if (text.ends_with('.')) text.remove_suffix(1);
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower == "localhost" || lower.ends_with(".localhost");
}

// Whether a name may go to the real resolver; any other is noted.
bool passes(const char* name) {
    if (name == nullptr || numeric(name) || loopback_name(name)) return true;
    note(std::string("lookup ") + name);
    return false;
}

template <typename Function>
Function real(const char* symbol) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, symbol));
}

}  // namespace

extern "C" {

int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** found) {
    if (!passes(node)) return EAI_NONAME;
    static const auto next = real<int (*)(const char*, const char*, const addrinfo*, addrinfo**)>("getaddrinfo");
    return next(node, service, hints, found);
}

hostent* gethostbyname(const char* name) {
    if (!passes(name)) {
        h_errno = HOST_NOT_FOUND;
        return nullptr;
    }
    static const auto next = real<hostent* (*)(const char*)>("gethostbyname");
    return next(name);
}

hostent* gethostbyname2(const char* name, int family) {
    if (!passes(name)) {
        h_errno = HOST_NOT_FOUND;
        return nullptr;
    }
    static const auto next = real<hostent* (*)(const char*, int)>("gethostbyname2");
    return next(name, family);
}

int gethostbyname_r(const char* name, hostent* entry, char* buffer, size_t length, hostent** result, int* error) {
    if (!passes(name)) {
        *result = nullptr;
        *error = HOST_NOT_FOUND;
        return 0;
    }
    static const auto next = real<int (*)(const char*, hostent*, char*, size_t, hostent**, int*)>("gethostbyname_r");
    return next(name, entry, buffer, length, result, error);
}

int gethostbyname2_r(const char* name, int family, hostent* entry, char* buffer, size_t length, hostent** result,
                     int* error) {
    if (!passes(name)) {
        *result = nullptr;
        *error = HOST_NOT_FOUND;
        return 0;
    }
    static const auto next =
        real<int (*)(const char*, int, hostent*, char*, size_t, hostent**, int*)>("gethostbyname2_r");
    return next(name, family, entry, buffer, length, result, error);
}

int connect(int fd, const sockaddr* address, socklen_t length) {
    char text[INET6_ADDRSTRLEN] = "";
    if (address != nullptr && address->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
        sockaddr_in v4{};
        std::memcpy(&v4, address, sizeof v4);
        if (!loopback_v4(v4.sin_addr)) inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    } else if (address != nullptr && address->sa_family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
        sockaddr_in6 v6{};
        std::memcpy(&v6, address, sizeof v6);
        if (!loopback_v6(v6.sin6_addr)) inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    }
    if (text[0] != '\0') {
        note(std::string("connect ") + text);
        errno = ENETUNREACH;
        return -1;
    }
    static const auto next = real<int (*)(int, const sockaddr*, socklen_t)>("connect");
    return next(fd, address, length);
}

}  // extern "C"
