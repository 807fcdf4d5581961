// SPDX-License-Identifier: BSD-2-Clause
#include "UntrustedMachineFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace simtest {
namespace {

// Builds a table of malformed or oversized machine files, each paired with the error text expected
// for it. An entry holds a function rather than a file: nothing touches the disk until a test
// calls make with a folder, usually one owned by a ScratchFolder, and passes the returned path to
// the code under test. Text covers the entries that are plain bytes, while the FIFO, the folder,
// the device and the sparse file have functions of their own. PrintableMessage checks the
// resulting message separately from its wording.
std::function<std::string(const std::string&)> Text(const std::string& name, const std::string& bytes)
{
    // Name and bytes are captured by value, since the function runs long after the arguments of
    // Text are gone. Copying an entry therefore copies its bytes too, up to ten million of them.
    return [name, bytes](const std::string& folder) {
        const std::string path = folder + "/" + name + ".json";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    };
}

std::string Repeat(const std::string& piece, size_t times, const std::string& separator = "")
{
    std::string text;
    // The separator goes before every piece but the first: "22" three times with "," gives
    // "22,22,22", and zero times gives an empty text.
    for (size_t i = 0; i < times; ++i)
        text += (i == 0 ? "" : separator) + piece;
    return text;
}

std::string Adapters(size_t count)
{
    // Adapters(2) gives {"adapters": [{},{}]}. Even 200000 adapters take only 600015 bytes, below
    // the 1 MiB limit, so that entry is refused for its count and not for its size.
    return "{\"adapters\": [" + Repeat("{}", count, ",") + "]}";
}

// Built during static initialisation, so UntrustedMachineFiles must not be called from a static
// initialiser in another source file, which might run earlier.
const std::string tooLarge = "is larger than 1 MiB (a machine file has at most 1048576 bytes)";

}  // namespace

std::vector<UntrustedFile> UntrustedMachineFiles()
{
    // Many entries sit just past a limit, so their numbers must move with it. oneByteTooMany is 2
    // + 1048575 = 1048577 bytes, one over, while mebibyteOfBrackets is exactly 1048576 and so gets
    // as far as the nesting check. The count in dxgiCountWraps is 2^64 - 1, which would become the
    // permitted -1 if narrowed to a signed 64-bit integer. nulByte passes its length, 30, because
    // a plain literal would end at the NUL; 17 characters come before it, hence column 18.
    return {
        // A pitch that makes surfaces of gigabytes, or a negative INT pitch.
        {"pitch2e20", Text("pitch2e20", R"({"adapters": [{"pitchAlignment": 1048576}]})"),
         "adapters[0].pitchAlignment: expected a power of two from 1 to 4096"},
        {"pitch2e24", Text("pitch2e24", R"({"adapters": [{}, {"pitchAlignment": 16777216}]})"),
         "adapters[1].pitchAlignment: expected a power of two from 1 to 4096"},
        {"pitch2e31", Text("pitch2e31", R"({"adapters": [{"pitchAlignment": 2147483648}]})"),
         "adapters[0].pitchAlignment: expected a power of two from 1 to 4096"},
        {"pitch8192", Text("pitch8192", R"({"adapters": [{"pitchAlignment": "0x2000"}]})"),
         "adapters[0].pitchAlignment: expected a power of two from 1 to 4096"},
        // Beyond a double: the parser's own exception, turned into the loader's error.
        {"numberBeyondDouble", Text("numberBeyondDouble", R"({"adapters": [{"vendorId": 1e400}]})"),
         "adapters[0].vendorId: a number beyond the range of a double"},
        {"numberBeyondDoubleInList",
         Text("numberBeyondDoubleInList", R"({"adapters": [{"convertsToX8R8G8B8": [22, -1e999]}]})"),
         "adapters[0].convertsToX8R8G8B8[1]: a number beyond the range of a double"},
        // What is not a regular file is not opened for reading (a FIFO would block).
        {"fifo",
         [](const std::string& folder) {
             const std::string path = folder + "/fifo.json";
             // mkfifo fails when the path already exists, so this entry needs a folder in which it
             // has not been made before.
             if (::mkfifo(path.c_str(), 0600) != 0)
                 throw std::runtime_error("cannot make the FIFO " + path);
             return path;
         },
         "is not a regular file"},
        {"folder",
         [](const std::string& folder) {
             const std::string path = folder + "/folder.json";
             std::filesystem::create_directory(path);
             return path;
         },
         "is a folder"},
        {"device", [](const std::string&) { return std::string("/dev/zero"); }, "is not a regular file"},
        // Large files: refused by their size before anything is parsed, or by nesting while
        // parsing, before a tree is built.
        {"tenMegabytesOfBrackets", Text("tenMegabytesOfBrackets", std::string(10'000'000, '[')), tooLarge},
        {"hundredMebibytes",
         [](const std::string& folder) {
             const std::string path = folder + "/hundredMebibytes.json";
             // The stream must be closed before the resize, which the end of this statement does;
             // the two bytes are then extended to 104857600.
             std::ofstream(path, std::ios::binary) << "{}";
             std::filesystem::resize_file(path, 100u << 20);  // sparse: no disk taken
             return path;
         },
         tooLarge},
        {"oneByteTooMany", Text("oneByteTooMany", "{}" + std::string((1u << 20) - 1, ' ')), tooLarge},
        {"mebibyteOfBrackets", Text("mebibyteOfBrackets", std::string(1u << 20, '[')),
         "[0][0][0][0]: nested deeper than 4 levels"},
        {"nestedInAnAdapter", Text("nestedInAnAdapter", R"({"adapters": [{"convertsToX8R8G8B8": [[22]]}]})"),
         "adapters[0].convertsToX8R8G8B8[0]: nested deeper than 4 levels"},
        // Counts and sizes beyond what the stand-in can make.
        {"dxgiCountWraps", Text("dxgiCountWraps", R"({"dxgiAdapterCount": 18446744073709551615})"),
         "dxgiAdapterCount: expected an integer from -1 to 64"},
        {"dxgiCount65", Text("dxgiCount65", R"({"dxgiAdapterCount": 65})"),
         "dxgiAdapterCount: expected an integer from -1 to 64"},
        {"desktopZero", Text("desktopZero", R"({"adapters": [{"desktopWidth": 0}]})"),
         "adapters[0].desktopWidth: out of range (1 to 16384)"},
        {"desktopHuge", Text("desktopHuge", R"({"adapters": [{"desktopHeight": 4294967295}]})"),
         "adapters[0].desktopHeight: out of range (1 to 16384)"},
        {"desktop16385", Text("desktop16385", R"({"adapters": [{"desktopWidth": 16385}]})"),
         "adapters[0].desktopWidth: out of range (1 to 16384)"},
        {"adapters65", Text("adapters65", Adapters(65)), "adapters: more than 64 elements"},
        {"adapters5000", Text("adapters5000", Adapters(5000)), "adapters: more than 64 elements"},
        {"adapters200000", Text("adapters200000", Adapters(200000)), "adapters: more than 64 elements"},
        {"formats65", Text("formats65", "{\"adapters\": [{\"convertsToX8R8G8B8\": [" + Repeat("22", 65, ",") + "]}]}"),
         "adapters[0].convertsToX8R8G8B8: more than 64 elements"},
        {"description512",
         Text("description512", "{\"adapters\": [{\"description\": \"" + std::string(512, 'x') + "\"}]}"),
         "adapters[0].description: longer than 511 bytes"},
        // A field twice: the last would win silently.
        {"duplicateTop", Text("duplicateTop", R"({"hasDxgi": true, "hasD3D9": true, "hasDxgi": false})"),
         "hasDxgi: duplicated field"},
        {"duplicateInAdapter", Text("duplicateInAdapter", R"({"adapters": [{}, {"vendorId": 1, "vendorId": 2}]})"),
         "adapters[1].vendorId: duplicated field"},
        // Bytes that end or cut the text.
        {"nulByte", Text("nulByte", std::string("{\"hasDxgi\": true}\0{\"bogus\": 1}", 30)),
         "line 1, column 18: a NUL byte (a machine file is text)"},
        {"nulEscape", Text("nulEscape", R"({"glVendor": "NVIDIA\u0000 Corporation"})"),
         "glVendor: control characters are not allowed in a text (\"NVIDIA\\x00 Corporation\")"},
        {"notUtf8", Text("notUtf8", "{\n  \"glVendor\": \"\xC3(\"\n}"), "line 2, column 16: not valid UTF-8"},
        {"utf16", Text("utf16", "\xFF\xFE{\0}\0"), "line 1, column 1: not valid UTF-8"},
        // What the file holds is escaped and cut short in the message.
        {"escapeInName", Text("escapeInName", R"({"\u001b]0;owned\u0007\u001b[2J": 1})"),
         "\\x1b]0;owned\\x07\\x1b[2J: unknown field"},
        {"escapeInValue", Text("escapeInValue", R"({"glVendor": "\u009b31m red"})"),
         "glVendor: control characters are not allowed in a text (\"\\u009b31m red\")"},
        {"rawEscapeInName", Text("rawEscapeInName", "{\"\x1b[2J\": 1}"), "not valid JSON: ", true},
        {"longName", Text("longName", "{\"" + std::string(1'000'000, 'k') + "\": 1}"),
         std::string(40, 'k') + "...: unknown field"},
        {"longFormat",
         Text("longFormat", "{\"adapters\": [{\"convertsToX8R8G8B8\": [\"" + std::string(100'000, 'F') + "\"]}]}"),
         "adapters[0].convertsToX8R8G8B8[0]: unknown format \"" + std::string(40, 'F') + "...\""},
        {"longToken", Text("longToken", "{\"hasDxgi\": t" + std::string(500'000, 'r') + "}"), "not valid JSON: ", true},
    };
}

bool PrintableMessage(const std::string& message)
{
    // Exactly 1024 bytes still pass. The limit counts bytes, not characters, so text outside ASCII
    // reaches it sooner.
    if (message.size() > 1024)
        return false;
    // The cast matters where char is signed: bytes from 0x80 up would be negative, fall below 0x20
    // and make all non-ASCII text fail. Line feeds and tabs are refused as well.
    for (const char c : message)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    // C2 9B is the UTF-8 form of U+009B, a single character that terminals may take as ESC [. Both
    // bytes pass the loop above, so the pair is looked for here.
    return message.find("\xC2\x9B") == std::string::npos;
}

// The process id keeps parallel test programs apart: "loader" in process 4321 gives "loader-4321".
// Within one process, two live objects need different names, or the second empties the folder of
// the first.
ScratchFolder::ScratchFolder(const std::string& name)
    : path((std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))).string())
{
    // An earlier process with the same id may have left a folder behind, and its contents must not
    // leak into this run.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
}

ScratchFolder::~ScratchFolder()
{
    std::error_code error;
    // The overload with an error code does not throw on a failed removal; an exception leaving a
    // destructor would end the program.
    std::filesystem::remove_all(path, error);
}

}  // namespace simtest
