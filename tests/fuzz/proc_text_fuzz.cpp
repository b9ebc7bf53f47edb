// The procfs text readers on the same bytes: net/dev, mountinfo and udev's link names.
// Whatever the text, no more entries than lines; names and mount points are never empty
// and carry no separator; what is read, written back in the kernel's own format, reads
// back equal; and every escape the kernel or udev writes is undone exactly.
#include <algorithm>

#include "fuzz_support.h"
#include "platform/linux/mounted_disks.h"
#include "platform/linux/proc_net_dev.h"

namespace noctavo::fuzz {
namespace {

using platform::MountEntry;

// Each input goes through three separate checks. For net/dev and mountinfo, the text is parsed,
// the entries are tested, then printed as well-formed kernel lines and parsed again, and both
// results must agree entry by entry. The udev check works the other way: it escapes every input
// byte itself and expects the decoder to return the input. The checks share no state, so their
// order does not matter.
std::size_t line_count(std::string_view text) {
    // One is added for a last line without a newline, which makes this an upper bound: empty text
    // counts as 1, "a\nb" as 2, and "a\n" as 2 too.
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

void check_net_dev(std::string_view text) {
    const std::vector<InterfaceTotals> read = platform::parse_net_dev(text);
    require(read.size() <= line_count(text), "at most one interface a line");
    std::string written = "Inter-|   Receive\n face |bytes\n";
    for (const InterfaceTotals& i : read) {
        // A colon ends the name in this format, so a name holding one could not be written back
        // and split at the same place.
        require(!i.name.empty() && i.name.find_first_of(":\n") == std::string::npos, "a name is one word", i.name);
        require(i.name.front() != ' ' && i.name.front() != '\t' && i.name.back() != ' ' && i.name.back() != '\t' &&
                    i.name.back() != '\r',
                "a name is trimmed", i.name);
        // Eight receive columns come first, then eight transmit columns, each group led by its
        // byte count. The sent bytes are therefore the ninth number, and the differing fillers
        // help to expose a reader that picks the wrong column.
        written += "  " + i.name + ": " + std::to_string(i.received) + " 1 2 3 4 5 6 7 " + std::to_string(i.sent) +
                   " 9 10 11 12 13 14 15\n";
    }
    const std::vector<InterfaceTotals> again = platform::parse_net_dev(written);
    // Sizes are compared first because the loop below indexes both lists with the same i.
    require(again.size() == read.size(), "written interfaces read back", written);
    for (std::size_t i = 0; i < read.size(); ++i) {
        require(again[i].name == read[i].name && again[i].received == read[i].received && again[i].sent == read[i].sent,
                "written interfaces read back equal", written);
    }
}

// The kernel's escape: space, tab, newline and backslash as a backslash and three octal digits.
std::string octal_escaped(std::string_view path) {
    std::string out;
    for (const char c : path) {
        // The backslash has to be escaped too, or a path that really contains the characters \040
        // would read back with a space.
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
            const auto byte = static_cast<unsigned char>(c);
            out += '\\';
            // Two, three and three bits give the digits: a space is 32, so 0, 4, 0 and \040; a
            // backslash is 92, so 1, 3, 4 and \134.
            out += static_cast<char>('0' + (byte >> 6));
            out += static_cast<char>('0' + ((byte >> 3) & 7));
            out += static_cast<char>('0' + (byte & 7));
        } else {
            out += c;
        }
    }
    return out;
}

void check_mountinfo(std::string_view text) {
    const std::vector<MountEntry> read = platform::parse_mountinfo(text);
    require(read.size() <= line_count(text), "at most one mount a line");
    std::string written;
    for (const MountEntry& m : read) {
        require(!m.mount_point.empty(), "a mount point is never empty");
        // Only the device numbers, mount point and source come from the entry. The rest is filler,
        // with shared:1 as an optional field that the reader must pass to reach the lone hyphen.
        written += "36 35 " + std::to_string(m.major) + ":" + std::to_string(m.minor) + " / " +
                   octal_escaped(m.mount_point) + " rw,relatime shared:1 - ext4";
        // Without a source the line stops after the file system type; a trailing rw could
        // otherwise be taken for the source.
        written += m.source.empty() ? "\n" : " " + octal_escaped(m.source) + " rw\n";
    }
    const std::vector<MountEntry> again = platform::parse_mountinfo(written);
    require(again.size() == read.size(), "written mounts read back", written);
    for (std::size_t i = 0; i < read.size(); ++i) {
        require(again[i].major == read[i].major && again[i].minor == read[i].minor &&
                    again[i].mount_point == read[i].mount_point && again[i].source == read[i].source,
                "written mounts read back equal", written);
    }
}

void check_udev(std::string_view name) {
    const std::string plain = platform::unescape_udev(name);
    require(plain.size() <= name.size(), "undoing escapes never lengthens a name");
    if (name.find('\\') == std::string_view::npos) require(plain == name, "a name without escapes stays as it is");
    static constexpr char upper[] = "0123456789ABCDEF";
    static constexpr char lower[] = "0123456789abcdef";
    std::string escaped;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        // Alternating the digit case tests both spellings in one name: two slashes become
        // \x2F\x2f.
        const char* hex = i % 2 ? lower : upper;
        escaped += "\\x";
        escaped += hex[byte >> 4];
        escaped += hex[byte & 0xF];
    }
    // Decoding must be a single pass: the four characters \x41 are escaped as \x5C\x78\x34\x31 and
    // must return as those four characters, not as the letter A.
    require(platform::unescape_udev(escaped) == name, "every escaped byte is undone exactly");
}

}  // namespace
}  // namespace noctavo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace noctavo::fuzz;
    const std::string_view text = as_text(data, size);
    check_net_dev(text);
    check_mountinfo(text);
    check_udev(text);
    return 0;
}
