// Build-time tool: compresses the rendered pages with Brotli and writes them as a table sorted
// by path, so the program finds a page with one binary search and unpacks it on request.
// Usage: tabro_embed_pages OUT.cpp /path=FILE...

#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Page {
    std::string path;
    std::string bytes;
    std::string packed;
};

std::string read_file(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + name);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string compress(const std::string& bytes)
{
    std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                               bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                               reinterpret_cast<uint8_t*>(out.data())))
        throw std::runtime_error("brotli compression failed");
    out.resize(size);
    return out;
}

}  // namespace

int main(int argc, char** argv)
try {
    if (argc < 3) throw std::runtime_error("usage: tabro_embed_pages OUT.cpp /path=FILE...");
    std::vector<Page> pages;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        auto eq = arg.find('=');
        if (eq == std::string::npos || arg[0] != '/') throw std::runtime_error("bad page " + arg);
        Page page{arg.substr(0, eq), read_file(arg.substr(eq + 1)), {}};
        page.packed = compress(page.bytes);
        pages.push_back(std::move(page));
    }
    std::sort(pages.begin(), pages.end(), [](auto& a, auto& b) { return a.path < b.path; });

    std::ostringstream out;
    out << "// Generated from ui/ by tabro_embed_pages; do not edit.\n"
           "#include \"framework/embedded_assets.hpp\"\n\n"
           "namespace tabro::framework::detail {\nnamespace {\n";
    for (std::size_t i = 0; i < pages.size(); ++i) {
        out << "constexpr unsigned char page_" << i << "[] = {";
        for (unsigned char c : pages[i].packed) out << unsigned(c) << ',';
        out << "};\n";
    }
    out << "}  // namespace\n\nconst PackedPage packed_pages[] = {\n";
    for (std::size_t i = 0; i < pages.size(); ++i)
        out << "    {\"" << pages[i].path << "\", {page_" << i << ", sizeof page_" << i << "}, "
            << pages[i].bytes.size() << "},\n";
    out << "};\nconst std::size_t packed_page_count = " << pages.size()
        << ";\n\n}  // namespace tabro::framework::detail\n";

    std::string tmp = std::string(argv[1]) + ".tmp";
    std::ofstream(tmp, std::ios::binary) << out.str();
    if (std::rename(tmp.c_str(), argv[1]) != 0) throw std::runtime_error("cannot write output");
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "tabro_embed_pages: %s\n", e.what());
    return 1;
}
