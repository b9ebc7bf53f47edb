#pragma once

// Lets test failures show records as their compact JSON.

#include <ostream>

#include "core/records/settings_json.h"

namespace noctavo {

inline void PrintTo(const Settings& settings, std::ostream* os) { *os << settings_to_json(settings); }

inline void PrintTo(const Profile& profile, std::ostream* os) {
    JsonWriter out;
    write_profile(out, profile);
    *os << out.text();
}

inline void PrintTo(const AppEntry& entry, std::ostream* os) { *os << entry.name << " / " << entry.process; }

}  // namespace noctavo
