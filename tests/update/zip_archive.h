#pragma once
// ZIP archives made at test time with Python's zipfile module.
#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"
#include "support/private_buses.h"
#include "update/signing.h"

namespace noctavo::test {

// Writes a deflated ZIP at `path` holding `entries` (name, content) in order; a name ending
// in "/" is a folder.
inline void make_zip(const TempDir& dir, const std::string& path,
                     const std::vector<std::pair<std::string, std::string>>& entries) {
    std::vector<std::string> argv{
        "/usr/bin/python3", "-c",
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    for name, src in zip(sys.argv[2::2], sys.argv[3::2]):\n"
        "        if name.endswith('/'): z.mkdir(name) if hasattr(z, 'mkdir') else z.writestr(name, '')\n"
        "        else: z.write(src, name)\n",
        path};
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string source = dir / ("zip-entry-" + std::to_string(i));
        write_file(source, entries[i].second);
        argv.push_back(entries[i].first);
        argv.push_back(source);
    }
    run_and_capture(argv);
}

}  // namespace noctavo::test
