// SPDX-License-Identifier: BSD-2-Clause
// Reading a machine description from a JSON file. Every field is optional; a field that is
// present must have the right type, and a field name the machine does not have is an error,
// so that a misspelt field cannot silently leave the default in place.
#include <D3D9Sim/Machine.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <stdexcept>
#include <vector>

namespace sim {
namespace {

using nlohmann::json;

constexpr uint32_t FourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// D3DFORMAT values by name, as the SDK spells them without the D3DFMT_ prefix.
const std::map<std::string, uint32_t>& FormatNames()
{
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

class Reader {
public:
    explicit Reader(std::string file) : file(std::move(file)) {}

    [[noreturn]] void Fail(const std::string& field, const std::string& what) const
    {
        throw std::runtime_error(file + ": " + (field.empty() ? what : field + ": " + what));
    }

    // Calls `read` for each known field present in `object`; any other name is an error.
    void Fields(
        const json& object, const std::string& path,
        const std::map<std::string, std::function<void(const json&, const std::string&)>>& known) const
    {
        if (!object.is_object())
            Fail(path, "expected an object");
        for (auto it = object.begin(); it != object.end(); ++it) {
            std::string field = path.empty() ? it.key() : path + "." + it.key();
            auto reader = known.find(it.key());
            if (reader == known.end())
                Fail(field, "unknown field");
            reader->second(it.value(), field);
        }
    }

    bool Bool(const json& v, const std::string& field) const
    {
        if (!v.is_boolean())
            Fail(field, "expected true or false");
        return v.get<bool>();
    }

    std::string String(const json& v, const std::string& field) const
    {
        if (!v.is_string())
            Fail(field, "expected a string");
        return v.get<std::string>();
    }

    // An unsigned integer, as a JSON number or as a text in decimal or 0x-prefixed hexadecimal.
    uint64_t Unsigned(const json& v, const std::string& field, uint64_t max) const
    {
        uint64_t value = 0;
        if (v.is_number_unsigned()) {
            value = v.get<uint64_t>();
        } else if (v.is_number_integer() && v.get<int64_t>() >= 0) {
            value = static_cast<uint64_t>(v.get<int64_t>());
        } else if (v.is_string() && ParseUnsigned(v.get<std::string>(), value)) {
        } else {
            Fail(field, "expected an unsigned integer");
        }
        if (value > max)
            Fail(field, "out of range (at most " + std::to_string(max) + ")");
        return value;
    }

    uint32_t U32(const json& v, const std::string& field) const
    {
        return static_cast<uint32_t>(Unsigned(v, field, std::numeric_limits<uint32_t>::max()));
    }

    uint32_t Format(const json& v, const std::string& field) const
    {
        if (v.is_string()) {
            std::string name = v.get<std::string>();
            std::string bare = name.rfind("D3DFMT_", 0) == 0 ? name.substr(7) : name;
            std::transform(bare.begin(), bare.end(), bare.begin(), [](unsigned char c) { return std::toupper(c); });
            auto it = FormatNames().find(bare);
            if (it != FormatNames().end())
                return it->second;
            uint64_t value = 0;
            if (ParseUnsigned(name, value) && value <= std::numeric_limits<uint32_t>::max())
                return static_cast<uint32_t>(value);
            Fail(field, "unknown format \"" + name + "\"");
        }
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
            for (int word = 0; word < 4; ++word) {
                size_t end = pos;
                while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
                    ++end;
                bool separatorOk = word < 3 ? end < text.size() && text[end] == '.' : end == text.size();
                if (end == pos || end - pos > 5 || !separatorOk)
                    Fail(field, "expected a version \"a.b.c.d\" or an unsigned integer");
                unsigned long part = std::stoul(text.substr(pos, end - pos));
                if (part > 0xFFFF)
                    Fail(field, "version part out of range (at most 65535)");
                packed = packed << 16 | part;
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
        if (value != 0 && value < 0x80000000u)
            Fail(field, "out of range (expected 0 or a failure code from 0x80000000 to 0xFFFFFFFF)");
        return static_cast<HRESULT>(value);
    }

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
                     source.notes =
                         Array(v, f, [&](const json& e, const std::string& ef) { return String(e, ef); });
                 }},
            });
        return source;
    }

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
                     uint32_t alignment = U32(v, f);
                     if (alignment == 0 || (alignment & (alignment - 1)) != 0)
                         Fail(f, "expected a power of two");
                     a.pitchAlignment = alignment;
                 }},
                {"desktopWidth", [&](const json& v, const std::string& f) { a.desktopWidth = U32(v, f); }},
                {"desktopHeight", [&](const json& v, const std::string& f) { a.desktopHeight = U32(v, f); }},
                {"convertsIntoOffscreenPlain",
                 [&](const json& v, const std::string& f) { a.convertsIntoOffscreenPlain = Bool(v, f); }},
            });
        return a;
    }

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
                     if (!v.is_number_integer() || v.get<int64_t>() < -1 ||
                         v.get<int64_t>() > std::numeric_limits<int>::max())
                         Fail(f, "expected an integer of at least -1");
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
    static bool ParseUnsigned(const std::string& text, uint64_t& value)
    {
        if (text.empty() || text[0] == '-' || text[0] == '+' || std::isspace(static_cast<unsigned char>(text[0])))
            return false;
        bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
        char* end = nullptr;
        errno = 0;
        unsigned long long parsed = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
        if (errno != 0 || end == text.c_str() || *end != '\0')
            return false;
        value = parsed;
        return true;
    }

    std::string file;
};

}  // namespace

Machine LoadMachineFile(const std::string& path)
{
    Reader reader(path);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        reader.Fail("", "cannot open the file");
    json root;
    try {
        root = json::parse(in, nullptr, true, /*ignore_comments=*/true);
    } catch (const json::parse_error& e) {
        reader.Fail("", std::string("not valid JSON: ") + e.what());
    }
    return reader.ReadMachine(root);
}

}  // namespace sim
