// SPDX-License-Identifier: BSD-2-Clause
// Reading a machine description from a JSON file. Every field is optional; a field that is
// present must have the right type and a value the stand-in can make, and a field name the
// machine does not have is an error, so that a misspelt field cannot silently leave the default
// in place. The file may come from anywhere (a user's report): it is bounded while it is read
// and parsed, and what it holds is escaped and cut short in messages.
#include <D3D9Sim/Machine.h>

#include "MachineFileBytes.h"
#include "MachineText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

namespace sim {
namespace {

using nlohmann::json;

// What a machine file needs: the top object, the adapter list, an adapter, its format list.
constexpr size_t maxDepth = 4;
// Counted per list and inclusive: the 64th element passes and the 65th is refused. The notes of a
// source are held to it as well.
constexpr size_t maxElements = 64;    // in any list: adapters, formats
constexpr size_t maxTextBytes = 511;  // D3DADAPTER_IDENTIFIER9's texts hold 511 bytes and a NUL
constexpr uint32_t maxPitchAlignment = 4096;
constexpr uint32_t maxDesktopSide = 16384;
constexpr int maxDxgiAdapters = 64;

// A field's name in a path, as a message may show it.
std::string FieldName(const std::string& parent, const std::string& key)
{
    // The key comes from the file and is escaped here. The parent was built by this same function,
    // so escaping it again would garble it.
    const std::string name = Printable(key);
    // A field of the top object has no parent and gets no leading dot: "adapters", but
    // "adapters[0].vendorId".
    return parent.empty() ? name : parent + "." + name;
}

// Follows the parser through the document: where it is (for the message of a value it refuses),
// how deep, how many elements each list has had and which names each object has had.
class Bounds {
public:
    // The callback must not return. The checks in this class go straight on after calling it, so
    // it has to throw.
    explicit Bounds(std::function<void(const std::string&, const std::string&)> fail) : fail(std::move(fail)) {}

    // Called by the JSON parser at each start, end, key and scalar value. It returns true
    // throughout, because false would make the parser drop a value silently; a refusal is an
    // exception from fail instead. The parser's own depth argument is ignored, since frames holds
    // one entry per open object or list.
    bool operator()(int, json::parse_event_t event, const json& parsed)
    {
        switch (event) {
            case json::parse_event_t::object_start:
            case json::parse_event_t::array_start: {
                // Taken before CountElement, while the list's count is still the index of the
                // element being opened. After it, the first adapter would be reported as
                // "adapters[1]".
                const std::string path = Here();
                // Checked before the push, so frames holds at most four entries: the top object,
                // "adapters", one adapter and its format list fill it, and a list inside that
                // format list is refused.
                if (frames.size() >= maxDepth)
                    fail(path, "nested deeper than " + std::to_string(maxDepth) + " levels");
                // Must come before the new frame is pushed, since the element belongs to the
                // enclosing list and not to the one being opened.
                CountElement();
                Frame frame;
                frame.array = event == json::parse_event_t::array_start;
                frame.path = path;
                frames.push_back(std::move(frame));
                break;
            }
            case json::parse_event_t::key: {
                // A key can only occur inside an open object, so there is a frame to look at.
                Frame& object = frames.back();
                object.key = parsed.get<std::string>();
                // This has to be caught during parsing: the finished JSON object holds a name
                // once, so Fields could no longer see the repetition. The key is stored first so
                // that Here() names the repeated field.
                if (!object.keys.insert(object.key).second)
                    fail(Here(), "duplicated field");
                break;
            }
            case json::parse_event_t::value:
                CountElement();
                break;
            case json::parse_event_t::object_end:
            case json::parse_event_t::array_end:
                // The parent is on top again. Its count already includes the container that ends
                // here, as that was counted at its start.
                frames.pop_back();
                break;
        }
        return true;
    }

    // The path of the value the parser reads now.
    std::string Here() const
    {
        // The top-level value has no path, and Fail then leaves the field part out of the message.
        if (frames.empty())
            return "";
        // Also right for a number the parser refuses, because no value event has come for it yet:
        // in [1, 1e999] one element is counted when the second fails, which gives "[1]".
        const Frame& top = frames.back();
        if (top.array)
            return top.path + "[" + std::to_string(top.elements) + "]";
        return FieldName(top.path, top.key);
    }

private:
    // One open object or list. A list uses elements; an object uses key, the name read last, and
    // keys, the names met so far.
    struct Frame {
        bool array = false;
        std::string path;
        // The number of elements started so far, and so also the zero-based index of the next one.
        size_t elements = 0;
        std::string key;
        std::set<std::string> keys;
    };

    // Counts a value in the innermost open container if that is a list. Fields of an object and
    // the top-level value are not counted.
    void CountElement()
    {
        if (frames.empty() || !frames.back().array)
            return;
        Frame& list = frames.back();
        // Equality is enough, because the count grows by one at a time and fail does not return.
        if (list.elements == maxElements)
            fail(list.path, "more than " + std::to_string(maxElements) + " elements");
        ++list.elements;
    }

    std::function<void(const std::string&, const std::string&)> fail;
    std::vector<Frame> frames;
};

// Packs four characters with the first in the lowest byte: NV12 becomes 0x3231564E. Each goes
// through uint8_t first, so that a negative char cannot spread its sign bits over the other bytes.
constexpr uint32_t FourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// D3DFORMAT values by name, as the SDK spells them without the D3DFMT_ prefix.
const std::map<std::string, uint32_t>& FormatNames()
{
    // Built at the first call rather than as a global: vendorAtLoad in Machine.cpp can load a
    // machine file before main, when globals of this file might not be initialized yet. The keys
    // are in upper case because Format raises a name to upper case before it looks it up.
    static const std::map<std::string, uint32_t> names = {
        {"UNKNOWN", 0},
        {"R8G8B8", 20},
        {"A8R8G8B8", 21},
        {"X8R8G8B8", 22},
        {"R5G6B5", 23},
        {"X1R5G5B5", 24},
        {"A1R5G5B5", 25},
        {"A2B10G10R10", 31},
        {"A8B8G8R8", 32},
        {"X8B8G8R8", 33},
        {"A2R10G10B10", 35},
        {"L8", 50},
        {"NV12", FourCC('N', 'V', '1', '2')},
        {"YV12", FourCC('Y', 'V', '1', '2')},
        {"YUY2", FourCC('Y', 'U', 'Y', '2')},
        {"UYVY", FourCC('U', 'Y', 'V', 'Y')},
        {"P010", FourCC('P', '0', '1', '0')},
        {"AYUV", FourCC('A', 'Y', 'U', 'V')},
    };
    return names;
}

// Turns JSON into a Machine: Parse first, then ReadMachine on its result. Each reading method
// checks one kind of value and reports a bad one through Fail, so a caller gets a completely read
// machine or an exception. The object itself holds nothing but the name for messages.
class Reader {
public:
    explicit Reader(const std::string& file) : file(Printable(file, 4096)) {}

    // Being noreturn, it may end a branch of a function that returns a value. Both texts go into
    // the message as they are, so callers pass anything taken from the file through Printable
    // first. A typical result is "m.json: adapters[0].vendorId: expected an unsigned integer".
    [[noreturn]] void Fail(const std::string& field, const std::string& what) const
    {
        throw std::runtime_error(file + ": " + (field.empty() ? what : field + ": " + what));
    }

    // The document in `text`, parsed within the bounds above.
    json Parse(const std::string& text) const
    {
        if (const std::string problem = TextProblem(text); !problem.empty())
            Fail("", problem);
        // Declared outside the try block so that the handlers can still ask where the parser
        // stood. What Fail throws is a std::runtime_error and no json::exception, so a refusal by
        // Bounds passes the handlers unchanged.
        Bounds bounds([this](const std::string& field, const std::string& what) { Fail(field, what); });
        try {
            // Passed by reference because the parser stores its callback by value. With a copy,
            // the frames would be tracked there and Here() in the handlers would find none.
            return json::parse(text, std::ref(bounds), true, /*ignore_comments=*/true);
        } catch (const json::parse_error& e) {
            // The library's message can quote the document, so it is escaped and limited like
            // other text from the file.
            Fail("", "not valid JSON: " + Printable(e.what(), 200));
        } catch (const json::out_of_range&) {
            // The only one the parser raises: a number beyond a double's range.
            Fail(bounds.Here(), "a number beyond the range of a double");
        } catch (const json::exception& e) {
            Fail(bounds.Here(), "not valid JSON: " + Printable(e.what(), 200));
        }
    }

    // Calls `read` for each known field present in `object`; any other name is an error.
    void Fields(
        const json& object, const std::string& path,
        const std::map<std::string, std::function<void(const json&, const std::string&)>>& known) const
    {
        if (!object.is_object())
            Fail(path, "expected an object");
        // Goes through what the file has, not through what is known: for an absent field no reader
        // runs and the target keeps its default. The order is that of the JSON object, not of the
        // file, so a reader must not rely on another having run before it.
        for (auto it = object.begin(); it != object.end(); ++it) {
            std::string field = FieldName(path, it.key());
            // Looked up by the raw key; the escaped form is for messages only.
            auto reader = known.find(it.key());
            if (reader == known.end())
                Fail(field, "unknown field");
            reader->second(it.value(), field);
        }
    }

    bool Bool(const json& v, const std::string& field) const
    {
        // Strict on purpose of type: 0, 1 and "true" are refused.
        if (!v.is_boolean())
            Fail(field, "expected true or false");
        return v.get<bool>();
    }

    // A text: no control characters (a description is printed as it is), and no longer than
    // the adapter identifier's texts.
    std::string String(const json& v, const std::string& field) const
    {
        if (!v.is_string())
            Fail(field, "expected a string");
        std::string text = v.get<std::string>();
        if (HasControlCharacter(text))
            Fail(field, "control characters are not allowed in a text (\"" + Printable(text) + "\")");
        // Counts bytes, not characters, so a text in UTF-8 with non-ASCII letters reaches the
        // limit sooner.
        if (text.size() > maxTextBytes)
            Fail(field, "longer than " + std::to_string(maxTextBytes) + " bytes");
        return text;
    }

    // An unsigned integer, as a JSON number or as a text in decimal or 0x-prefixed hexadecimal.
    uint64_t Unsigned(const json& v, const std::string& field, uint64_t max) const
    {
        // A minimum of 0 also selects the shorter "at most" wording of the range message.
        return Unsigned(v, field, 0, max);
    }

    // Both bounds are inclusive. Fractions and exponent forms such as 1.0 or 1e3 are refused,
    // since the parser stores them as floating point.
    uint64_t Unsigned(const json& v, const std::string& field, uint64_t min, uint64_t max) const
    {
        uint64_t value = 0;
        if (v.is_number_unsigned()) {
            value = v.get<uint64_t>();
        } else if (v.is_number_integer() && v.get<int64_t>() >= 0) {
            // Reached by a number the parser stored as signed but that is not negative, such as
            // -0.
            value = static_cast<uint64_t>(v.get<int64_t>());
        } else if (v.is_string() && ParseUnsigned(v.get<std::string>(), value)) {
        } else {
            Fail(field, "expected an unsigned integer");
        }
        // Compared in 64 bits, before a caller narrows the value.
        if (value > max || value < min)
            Fail(
                field, min == 0 ? "out of range (at most " + std::to_string(max) + ")"
                                : "out of range (" + std::to_string(min) + " to " + std::to_string(max) + ")");
        return value;
    }

    uint32_t U32(const json& v, const std::string& field) const
    {
        // The limit makes the cast exact: 4294967296 is refused instead of turning into 0.
        return static_cast<uint32_t>(Unsigned(v, field, std::numeric_limits<uint32_t>::max()));
    }

    // Tries a text as a format name first and as a number second. "D3DFMT_x8r8g8b8" loses its
    // prefix, is raised to X8R8G8B8 and gives 22; "0x16" is no name and gives 22 as a number.
    uint32_t Format(const json& v, const std::string& field) const
    {
        if (v.is_string()) {
            std::string name = v.get<std::string>();
            std::string bare = name.rfind("D3DFMT_", 0) == 0 ? name.substr(7) : name;
            // The parameter is unsigned char because toupper is undefined for a negative char,
            // which a non-ASCII byte can be.
            std::transform(bare.begin(), bare.end(), bare.begin(), [](unsigned char c) { return std::toupper(c); });
            auto it = FormatNames().find(bare);
            if (it != FormatNames().end())
                return it->second;
            uint64_t value = 0;
            // Parses the text as given, not the stripped one, so "D3DFMT_21" does not pass as the
            // number 21.
            if (ParseUnsigned(name, value) && value <= std::numeric_limits<uint32_t>::max())
                return static_cast<uint32_t>(value);
            Fail(field, "unknown format \"" + Printable(name) + "\"");
        }
        // Lets negative integers through as well; U32 then refuses them.
        if (!v.is_number_integer())
            Fail(field, "expected a format name or number");
        return U32(v, field);
    }

    // "31.0.15.2849" (four 16-bit words, most significant first) or the packed number.
    uint64_t DriverVersion(const json& v, const std::string& field) const
    {
        if (v.is_string()) {
            const std::string text = v.get<std::string>();
            uint64_t packed = 0;
            size_t pos = 0;
            // Each round shifts the earlier words up by 16 bits: "31.0.15.2849" ends as
            // 0x001F0000000F0B21. A text is read only in this dotted form; the packed value must
            // be a JSON number.
            for (int word = 0; word < 4; ++word) {
                size_t end = pos;
                while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
                    ++end;
                // The first three parts must end at a dot and the fourth at the end of the text,
                // which rules out both "1.2.3" and "1.2.3.4.5".
                bool separatorOk = word < 3 ? end < text.size() && text[end] == '.' : end == text.size();
                // Also guards std::stoul below, which would throw its own exceptions, without the
                // field's name, for an empty part or one too long for its type.
                if (end == pos || end - pos > 5 || !separatorOk)
                    Fail(field, "expected a version \"a.b.c.d\" or an unsigned integer");
                unsigned long part = std::stoul(text.substr(pos, end - pos));
                // Five digits still allow 65536 to 99999, whose extra bit would run into the word
                // above.
                if (part > 0xFFFF)
                    Fail(field, "version part out of range (at most 65535)");
                packed = packed << 16 | part;
                // Steps over the dot. After the fourth part this lies past the end, but the loop
                // is over then.
                pos = end + 1;
            }
            return packed;
        }
        return Unsigned(v, field, std::numeric_limits<uint64_t>::max());
    }

    // The elements of an array field, each read by `read(element, "field[i]")`.
    template <typename Read>
    auto Array(const json& v, const std::string& field, Read read) const
    {
        if (!v.is_array())
            Fail(field, "expected an array");
        // The element type is whatever read returns; the call inside decltype is not executed. An
        // empty list gives an empty vector, which replaces the default, unlike an absent field.
        std::vector<decltype(read(v, field))> items;
        for (size_t i = 0; i < v.size(); ++i)
            items.push_back(read(v[i], field + "[" + std::to_string(i) + "]"));
        return items;
    }

    // An HRESULT that is S_OK (0) or a failure: a negative number, or its unsigned form from
    // 0x80000000 up, as a number or a text ("0x80004001").
    HRESULT FailureOrSuccess(const json& v, const std::string& field) const
    {
        if (v.is_number_integer() && v.get<int64_t>() < 0) {
            const int64_t value = v.get<int64_t>();
            if (value < std::numeric_limits<int32_t>::min())
                Fail(field, "out of range (expected 0 or a failure code from 0x80000000 to 0xFFFFFFFF)");
            return static_cast<HRESULT>(value);
        }
        const uint32_t value = U32(v, field);
        // Success codes other than S_OK, such as 1, are refused here.
        if (value != 0 && value < 0x80000000u)
            Fail(field, "out of range (expected 0 or a failure code from 0x80000000 to 0xFFFFFFFF)");
        // Keeps the bits: 0x80004001 becomes -2147467263, the same result as writing that negative
        // number in the file.
        return static_cast<HRESULT>(value);
    }

    // The readers capture source by reference, which holds because Fields calls them before it
    // returns. The date is kept as plain text and is not checked to be a date.
    MachineSource ReadSource(const json& object, const std::string& path) const
    {
        MachineSource source;
        Fields(
            object, path,
            {
                {"tool", [&](const json& v, const std::string& f) { source.tool = String(v, f); }},
                {"date", [&](const json& v, const std::string& f) { source.date = String(v, f); }},
                {"os", [&](const json& v, const std::string& f) { source.os = String(v, f); }},
                {"notes",
                 [&](const json& v, const std::string& f) {
                     // Each note is held to the rules of String on its own, and a bad one is
                     // reported by its index, as in "source.notes[2]".
                     source.notes = Array(v, f, [&](const json& e, const std::string& ef) { return String(e, ef); });
                 }},
            });
        return source;
    }

    // Starts from Adapter's defaults for each element, so nothing carries over from the adapter
    // before it.
    Adapter ReadAdapter(const json& object, const std::string& path) const
    {
        Adapter a;
        Fields(
            object, path,
            {
                {"vendorId", [&](const json& v, const std::string& f) { a.vendorId = U32(v, f); }},
                {"deviceId", [&](const json& v, const std::string& f) { a.deviceId = U32(v, f); }},
                {"subSysId", [&](const json& v, const std::string& f) { a.subSysId = U32(v, f); }},
                {"revision", [&](const json& v, const std::string& f) { a.revision = U32(v, f); }},
                {"description", [&](const json& v, const std::string& f) { a.description = String(v, f); }},
                {"driver", [&](const json& v, const std::string& f) { a.driver = String(v, f); }},
                {"driverVersion", [&](const json& v, const std::string& f) { a.driverVersion = DriverVersion(v, f); }},
                {"convertsToX8R8G8B8",
                 [&](const json& v, const std::string& f) {
                     a.convertsToX8R8G8B8 =
                         Array(v, f, [&](const json& e, const std::string& ef) { return Format(e, ef); });
                 }},
                {"pitchAlignment",
                 [&](const json& v, const std::string& f) {
                     // Read with the full 64-bit range, so that a number that is too large gets
                     // the power-of-two message below and not a general range error.
                     const uint64_t alignment = Unsigned(v, f, std::numeric_limits<uint64_t>::max());
                     // A power of two shares no bit with the number below it: 64 & 63 is 0, while
                     // 96 & 95 is 64. Zero would pass that test too and is excluded separately.
                     if (alignment == 0 || (alignment & (alignment - 1)) != 0 || alignment > maxPitchAlignment)
                         Fail(f, "expected a power of two from 1 to " + std::to_string(maxPitchAlignment));
                     a.pitchAlignment = static_cast<uint32_t>(alignment);
                 }},
                {"desktopWidth",
                 [&](const json& v, const std::string& f) {
                     a.desktopWidth = static_cast<uint32_t>(Unsigned(v, f, 1, maxDesktopSide));
                 }},
                {"desktopHeight",
                 [&](const json& v, const std::string& f) {
                     a.desktopHeight = static_cast<uint32_t>(Unsigned(v, f, 1, maxDesktopSide));
                 }},
                {"convertsIntoOffscreenPlain",
                 [&](const json& v, const std::string& f) { a.convertsIntoOffscreenPlain = Bool(v, f); }},
            });
        return a;
    }

    // Starts from Machine's defaults and overwrites just the fields present. To add a field, add
    // its name and reader to this table; until then a file that uses it is refused as having an
    // unknown field.
    Machine ReadMachine(const json& root) const
    {
        if (!root.is_object())
            Fail("", "expected an object at the top level");
        Machine m;
        Fields(
            root, "",
            {
                {"adapters",
                 [&](const json& v, const std::string& f) {
                     // The list replaces the default adapters as a whole and is not merged with
                     // them, so [] gives a machine without adapters.
                     m.adapters = Array(v, f, [&](const json& e, const std::string& ef) { return ReadAdapter(e, ef); });
                 }},
                {"hasD3D9", [&](const json& v, const std::string& f) { m.hasD3D9 = Bool(v, f); }},
                {"hasDirect3DCreate9Ex",
                 [&](const json& v, const std::string& f) { m.hasDirect3DCreate9Ex = Bool(v, f); }},
                {"extendedRuntimeWorks",
                 [&](const json& v, const std::string& f) { m.extendedRuntimeWorks = Bool(v, f); }},
                {"hasDxgi", [&](const json& v, const std::string& f) { m.hasDxgi = Bool(v, f); }},
                {"hasCreateDXGIFactory",
                 [&](const json& v, const std::string& f) { m.hasCreateDXGIFactory = Bool(v, f); }},
                {"dxgiAdapterCount",
                 [&](const json& v, const std::string& f) {
                     // A large unsigned number must not be read as a negative one.
                     const bool inRange = v.is_number_unsigned() ? v.get<uint64_t>() <= maxDxgiAdapters
                                          : v.is_number_integer()
                                              ? v.get<int64_t>() >= -1 && v.get<int64_t>() <= maxDxgiAdapters
                                              : false;
                     // Takes JSON integers only; a text such as "2" is refused here, unlike in the
                     // fields read through Unsigned.
                     if (!inRange)
                         Fail(f, "expected an integer from -1 to " + std::to_string(maxDxgiAdapters));
                     m.dxgiAdapterCount = static_cast<int>(v.get<int64_t>());
                 }},
                {"hasDesktopWindow", [&](const json& v, const std::string& f) { m.hasDesktopWindow = Bool(v, f); }},
                {"loaderTakesSearchFlags",
                 [&](const json& v, const std::string& f) { m.loaderTakesSearchFlags = Bool(v, f); }},
                {"glVendor", [&](const json& v, const std::string& f) { m.glVendor = String(v, f); }},
                {"hasNvDxInterop", [&](const json& v, const std::string& f) { m.hasNvDxInterop = Bool(v, f); }},
                {"decoderSurfaceResult",
                 [&](const json& v, const std::string& f) { m.decoderSurfaceResult = FailureOrSuccess(v, f); }},
                {"interopNeedsShareHandle",
                 [&](const json& v, const std::string& f) { m.interopNeedsShareHandle = Bool(v, f); }},
                {"source", [&](const json& v, const std::string& f) { m.source = ReadSource(v, f); }},
            });
        return m;
    }

private:
    // Reads the whole text as one number and leaves value untouched when it returns false.
    static bool ParseUnsigned(const std::string& text, uint64_t& value)
    {
        // strtoull would itself skip leading blanks and accept a sign, turning "-1" into the
        // largest value, so these are refused first.
        if (text.empty() || text[0] == '-' || text[0] == '+' || std::isspace(static_cast<unsigned char>(text[0])))
            return false;
        // Needs a character after the prefix: "0x" alone is read as decimal, stops at the x and
        // fails. The base is given explicitly, so "010" is ten and not octal.
        bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
        char* end = nullptr;
        // strtoull sets errno on overflow but does not clear it on success, so an old error would
        // otherwise make a good number fail.
        errno = 0;
        unsigned long long parsed = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
        if (errno != 0 || end == text.c_str() || *end != '\0')
            return false;
        value = parsed;
        return true;
    }

    // Already escaped by the constructor; the start of each message from Fail.
    std::string file;
};

}  // namespace

// Throws if the file cannot be used. In Machine.cpp, LoadDefault keeps the message for later,
// while vendorAtLoad drops it.
Machine LoadMachineFile(const std::string& path)
{
    return LoadMachineText(ReadMachineFileBytes(path), path);
}

// The name serves for messages only; no file is opened here.
Machine LoadMachineText(const std::string& text, const std::string& name)
{
    // Checked again for text that did not come through LoadMachineFile, and before parsing, so the
    // parser's work stays bounded.
    if (text.size() > machineFileMaxBytes)
        throw std::runtime_error(
            Printable(name, 4096) + ": is larger than 1 MiB (a machine file has at most 1048576 bytes)");
    const Reader reader(name);
    return reader.ReadMachine(reader.Parse(text));
}

}  // namespace sim
