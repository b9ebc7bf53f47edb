// The shortcut text of the settings: a shortcut or a text for people, never anything
// else. A read shortcut names a key from the documented set, reads the same in any
// letter case, and its canonical text reads back to the same shortcut.
#include <algorithm>
#include <array>

#include "core/commands/accelerator.h"
#include "fuzz_support.h"

namespace noctavo::fuzz {
namespace {

bool documented_key(const std::string& key) {
    static const std::array<std::string_view, 14> named{"Space",  "Enter", "Tab",  "Backspace", "Delete",
                                                        "Insert", "Home",  "End",  "PageUp",    "PageDown",
                                                        "Up",     "Down",  "Left", "Right"};
    if (key.size() == 1) return (key[0] >= 'A' && key[0] <= 'Z') || (key[0] >= '0' && key[0] <= '9');
    if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F' && key[1] != '0') {
        int number = 0;
        for (const char c : key.substr(1)) {
            if (c < '0' || c > '9') return false;
            number = number * 10 + (c - '0');
        }
        return number >= 1 && number <= 24;
    }
    return std::find(named.begin(), named.end(), key) != named.end();
}

std::string canonical_text(const Accelerator& a) {
    std::string out;
    if (a.control) out += "Control+";
    if (a.alt) out += "Alt+";
    if (a.shift) out += "Shift+";
    if (a.super) out += "Super+";
    return out + a.key;
}

std::string with_case(std::string_view text, bool upper) {
    std::string out(text);
    for (char& c : out) {
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace
}  // namespace noctavo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace noctavo;
    using namespace noctavo::fuzz;
    const std::string_view text = as_text(data, size);

    const Result<Accelerator> read = parse_accelerator(text);
    for (const bool upper : {false, true}) {
        const Result<Accelerator> cased = parse_accelerator(with_case(text, upper));
        require(cased.ok() == read.ok() && (!read || *cased == *read), "names are read in any letter case",
                std::string(text));
    }
    if (!read) {
        require(!read.error().empty(), "a refused shortcut says why");
        return 0;
    }
    require(documented_key(read->key), "the key is one of the documented names", read->key);
    const std::string canonical = canonical_text(*read);
    const Result<Accelerator> again = parse_accelerator(canonical);
    require(again.ok() && *again == *read, "the canonical text reads back to the same shortcut", canonical);
    return 0;
}
