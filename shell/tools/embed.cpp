// Build-time tool: writes a C++ source file that carries files inside the executable.
//
//   pelmora_embed assets OUT.cpp ROOT FILE...   the page assets table, Brotli-compressed, keyed by
//                                              "/" + the path below ROOT
//   pelmora_embed texts  OUT.cpp NAME=FILE...   one `std::string_view pelmora::embedded::NAME()` each

#include <brotli/encode.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Reads the whole file in binary mode; a file that cannot be opened throws, ending the tool with
// an error.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Emits the bytes as decimal values, 24 to a line, into an array aligned to 16 bytes; an empty
// input emits a single 0, since C++ forbids an unsized array with an empty initialiser.
void writeBytes(std::ostream& out, const std::string& name, const std::string& bytes) {
    out << "alignas(16) const unsigned char " << name << "[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i % 24 == 0) out << "\n ";
        out << static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << ',';
    }
    if (bytes.empty()) out << "0";
    out << "\n};\n";
}

// Sizes the buffer for the worst case, compresses at the highest quality, then shrinks to the
// length BrotliEncoderCompress wrote back into size.
std::string brotli(const std::string& in) {
    std::string out(BrotliEncoderMaxCompressedSize(in.size()), '\0');
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, in.size(),
                               reinterpret_cast<const uint8_t*>(in.data()), &size,
                               reinterpret_cast<uint8_t*>(out.data())))
        throw std::runtime_error("brotli compression failed");
    out.resize(size);
    return out;
}

// Only quote and backslash are escaped; any other byte passes through as it is.
std::string cppString(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Every file must begin with root + "/"; the key keeps that slash: root "dist" and file
// "dist/a/b.js" give "/a/b.js", stored with the compressed bytes, their size and the raw size.
void assets(std::ostream& out, const std::string& root, const std::vector<std::string>& files) {
    out << "#include \"shell/src/lib/assets/asset_table.h\"\n\nnamespace pelmora {\nnamespace {\n";
    std::ostringstream entries;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string& file = files[i];
        if (file.compare(0, root.size() + 1, root + "/") != 0) throw std::runtime_error(file + " is not below " + root);
        const std::string key = file.substr(root.size());
        const std::string raw = readFile(file);
        const std::string packed = brotli(raw);
        writeBytes(out, "asset" + std::to_string(i), packed);
        entries << "    {" << cppString(key) << ", {asset" << i << ", " << packed.size() << "}, " << raw.size()
                << "},\n";
        std::cerr << "embedded " << key << ": " << raw.size() << " -> " << packed.size() << " bytes\n";
    }
    out << "}  // namespace\n\nAssetTable embeddedPageAssets() {\n";
    // With no files, an empty table is returned, since a static array cannot have zero entries.
    if (files.empty()) {
        out << "  return {};\n}\n";
    } else {
        out << "  static const EmbeddedAsset table[] = {\n" << entries.str() << "  };\n  return table;\n}\n";
    }
    out << "\n}  // namespace pelmora\n";
}

void texts(std::ostream& out, const std::vector<std::string>& pairs) {
    out << "#include <string_view>\n\nnamespace pelmora::embedded {\n";
    for (const auto& pair : pairs) {
        // The split is at the first '=', so the file path may itself contain '='.
        const auto eq = pair.find('=');
        if (eq == std::string::npos) throw std::runtime_error("expected NAME=FILE, got " + pair);
        const std::string name = pair.substr(0, eq);
        const std::string bytes = readFile(pair.substr(eq + 1));
        writeBytes(out, name + "_bytes", bytes);
        out << "std::string_view " << name << "() { return {reinterpret_cast<const char*>(" << name << "_bytes), "
            << bytes.size() << "}; }\n\n";
    }
    out << "}  // namespace pelmora::embedded\n";
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc < 3) throw std::runtime_error("usage: pelmora_embed assets|texts OUT.cpp ...");
        const std::string mode = argv[1];
        // The whole output is built in memory first, so a failure on any input throws before
        // OUT.cpp is opened and leaves it untouched.
        std::ostringstream out;
        // Assets mode needs ROOT as well; with it missing the call falls through to the
        // unknown-mode error.
        if (mode == "assets" && argc >= 4) {
            assets(out, argv[3], std::vector<std::string>(argv + 4, argv + argc));
        } else if (mode == "texts") {
            texts(out, std::vector<std::string>(argv + 3, argv + argc));
        } else {
            throw std::runtime_error("unknown mode " + mode);
        }
        std::ofstream file(argv[2], std::ios::binary);
        file << out.str();
        // The stream is checked after writing, so a failure to open or to write is reported alike,
        // with exit status 1.
        if (!file) throw std::runtime_error(std::string("cannot write ") + argv[2]);
    } catch (const std::exception& e) {
        std::cerr << "pelmora_embed: " << e.what() << '\n';
        return 1;
    }
}
