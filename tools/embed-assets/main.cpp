// embed-assets PAGE_FOLDER OUTPUT.cpp
// Compresses the built page into a C++ source that the program links. The output is
// rewritten only when its text changes, so an unchanged page relinks nothing.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "embed.h"

// Runs the build step in one pass: read the folder, check it, compress, generate the source,
// compare, then replace the output. Exit code 2 means wrong arguments, 1 an exception, 0 either
// written or already up to date.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: embed-assets PAGE_FOLDER OUTPUT.cpp\n");
        return 2;
    }
    namespace fs = std::filesystem;
    try {
        const fs::path root = argv[1];
        const fs::path output = argv[2];
        auto files = noctavo::embed::read_page_folder(root);
        bool has_entry = false;
        // Only the key at the root counts; "/docs/index.html" would not satisfy this.
        for (const auto& f : files) has_entry = has_entry || f.key == "/index.html";
        if (!has_entry) throw std::runtime_error("no index.html in " + root.string());
        std::string source =
            noctavo::embed::generate_source(noctavo::embed::compress_page(files), root.generic_string());

        // Binary mode here and in the write below keeps newline translation from upsetting the
        // comparison.
        std::ifstream existing(output, std::ios::binary);
        if (existing) {
            std::ostringstream old;
            old << existing.rdbuf();
            if (old.str() == source) return 0;
        }
        fs::create_directories(output.parent_path());
        fs::path temporary = output;
        temporary += ".tmp";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out << source;
            // Also catches a failed open or write, so the rename is never reached with incomplete
            // text.
            if (!out.flush()) throw std::runtime_error("cannot write " + temporary.string());
        }
        fs::rename(temporary, output);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "embed-assets: %s\n", e.what());
        return 1;
    }
    return 0;
}
