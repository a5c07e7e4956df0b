// Fills a program folder with the tests' plain pictures and sounds, for a
// build that has no picture generator yet, so the game can be measured.
//
//   sg_bench_folder DIR
#include <cstdio>
#include <filesystem>

#include "tests/fixtures.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sg_bench_folder DIR\n");
        return 2;
    }
    namespace fs = std::filesystem;
    const sgtest::ProgramFolder fixtures;
    std::error_code ec;
    fs::create_directories(argv[1], ec);
    for (const auto& e : fs::directory_iterator(fixtures.path)) {
        fs::copy_file(e.path(), fs::path(argv[1]) / e.path().filename(), fs::copy_options::overwrite_existing, ec);
        if (ec) {
            std::fprintf(stderr, "sg_bench_folder: %s: %s\n", e.path().c_str(), ec.message().c_str());
            return 1;
        }
    }
    return 0;
}
