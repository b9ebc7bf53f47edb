#include "platform/windows/interface_counters.h"

#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <thread>

namespace noctavo::platform {
namespace {

// Sends `bytes` from one socket to another over 127.0.0.1 and reads them all.
void send_over_loopback(std::size_t bytes) {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    int length = sizeof address;
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    const SOCKET sender = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_EQ(connect(sender, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const SOCKET receiver = accept(listener, nullptr, nullptr);
    ASSERT_NE(receiver, INVALID_SOCKET);

    std::thread writer([&] {
        const std::string chunk(64 * 1024, 'x');
        for (std::size_t sent = 0; sent < bytes; sent += chunk.size()) {
            if (send(sender, chunk.data(), static_cast<int>(chunk.size()), 0) <= 0) break;
        }
        shutdown(sender, SD_SEND);
    });
    std::size_t received = 0;
    char buffer[64 * 1024];
    for (int n; (n = recv(receiver, buffer, sizeof buffer, 0)) > 0;) received += static_cast<std::size_t>(n);
    writer.join();
    closesocket(receiver);
    closesocket(sender);
    closesocket(listener);
    WSACleanup();
    EXPECT_GE(received, bytes);
}

std::uint64_t loopback_total(const std::vector<InterfaceRow>& rows) {
    std::uint64_t total = 0;
    for (const auto& row : rows)
        if (row.loopback) total += row.received + row.sent;
    return total;
}

std::uint64_t counted_total(const std::vector<InterfaceTotals>& totals) {
    return std::accumulate(totals.begin(), totals.end(), std::uint64_t{0},
                           [](std::uint64_t sum, const InterfaceTotals& t) { return sum + t.received + t.sent; });
}

TEST(InterfaceCounters, LoopbackTrafficShowsOnTheLoopbackInterfaceOnlyAndIsNotCounted) {
    constexpr std::size_t kBytes = 16 * 1024 * 1024;
    const auto rows_before = read_interface_rows();
    ASSERT_TRUE(std::any_of(rows_before.begin(), rows_before.end(), [](const InterfaceRow& r) { return r.loopback; }));
    const std::uint64_t counted_before = counted_total(counted_interfaces(rows_before));

    send_over_loopback(kBytes);

    const auto rows_after = read_interface_rows();
    // Received and sent, each at least the payload.
    EXPECT_GE(loopback_total(rows_after) - loopback_total(rows_before), 2 * kBytes);
    // Nothing like it elsewhere (other traffic of the machine may add a little).
    EXPECT_LT(counted_total(counted_interfaces(rows_after)) - counted_before, kBytes);
}

TEST(InterfaceCounters, LoopbackAndFilterRowsAreLeftOutWhateverTheirNames) {
    const std::vector<InterfaceRow> rows{
        {"Ethernet", false, false, 100, 50},
        {"Loopback Pseudo-Interface 1", true, false, 7, 7},
        {"lo", true, false, 8, 8},
        {"Ethernet-WFP Native MAC Layer LightWeight Filter-0000", false, true, 100, 50},
        {"Wi-Fi", false, false, 1, 2},
    };
    const auto counted = counted_interfaces(rows);
    ASSERT_EQ(counted.size(), 2u);
    EXPECT_EQ(counted[0].name, "Ethernet");
    EXPECT_EQ(counted[0].received, 100u);
    EXPECT_EQ(counted[0].sent, 50u);
    EXPECT_EQ(counted[1].name, "Wi-Fi");
}

TEST(InterfaceCounters, NamesAreUniqueWithinATable) {
    const auto rows = read_interface_rows();
    ASSERT_FALSE(rows.empty());
    std::vector<std::string> names;
    for (const auto& row : rows) names.push_back(row.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

}  // namespace
}  // namespace noctavo::platform
