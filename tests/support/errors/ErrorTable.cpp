// SPDX-License-Identifier: BSD-2-Clause
#include <errors/ErrorTable.h>

#include <windows.h>

#include <regex>
#include <utility>

namespace testsupport::errors {

namespace {

using testsupport::errors::Form;

// Short names for the two forms keep the rows of the table readable. A row gives the pattern of a
// text, the form it is raised in, a part of the source path, a part of the function's signature,
// and a reason or null.
const Form logic = Form::LogicError;
const Form exception = Form::Exception;

// Parts of source paths, without extension, which JudgeError looks for anywhere in the file name
// that the error carries. They use forward slashes, so they fit only a throw location written the
// same way.
const char* const device = "Proc/D3D9Core/DeviceD3D9";
const char* const frame = "Proc/D3D9Core/DataVideoD3D9";
const char* const bridge = "Proc/D3D9Core/ConnectD3D92OpenGL";
const char* const loader = "Proc/D3D9Core/D3D9ApiLoader";
const char* const holder = "Proc/D3D9Core/DeviceHolderD3D9";

// A macro rather than a constant, because the StretchRect row joins it with its neighbouring
// literals at compile time, once for the source surface and once for the destination. The braces
// need no escape here, since Compile escapes them.
#define SURFACE_DESC                                                                                        \
    "{Format = <n>, Type = <n>, Usage = <n>, Pool = <n>, MultiSampleType = <n>, MultiSampleQuality = <n>, " \
    "Width = <n>, Height = <n>}"

// The reasons of the texts that the library adds.
const char* const zeroCount =
    "CreateSurfaces with a count of 0 would ask DXVA2 for 2^32 - 1 back buffers; refused before DXVA2 is asked";
// The figure comes from -1 read as an unsigned 32-bit count: 4294967295 pointers of 8 bytes are
// just under 32 GiB.
const char* const surfaceCap =
    "the surface cap: DXVA2 makes at most 256 surfaces in one call, and a larger count is refused before the "
    "vector of its surfaces is allocated (a caller's -1 would be 32 GiB of pointers)";
const char* const nullCopy = "a copy with a null surface is refused before the scene opens, instead of crashing";
const char* const plainRuntimeLoss =
    "the plain runtime's lost device answers success for a copy that it does not make: the copy asks "
    "TestCooperativeLevel after its scene, and reports the loss";
// Shared by two rows with the same text, one for the device's CreateDataVideoD3D9 and one for the
// frame's own constructor, so either place is accepted.
const char* const nullFrameSurface = "a frame never holds a null surface: refused when the frame is made";
const char* const undescribed =
    "the refusal of a surface whose GetDesc fails: the frame would report a size of 0 and lock memory that it "
    "cannot measure";
const char* const doesNotFit =
    "a caller's surface is checked to hold the frame (its format and size) before the frame takes it over";
const char* const lockTooSmall =
    "the lock's memory is checked to hold the frame's planes before any view of them is handed out";
const char* const noVendor =
    "an OpenGL context without a vendor text: the opening fails (and is logged as failed) instead of reading "
    "through null";
const char* const openGLThread =
    "the OpenGL-thread checks: a transfer called off the OpenGL thread would touch the context and the "
    "shared-surface cache of another thread";
const char* const transferInput =
    "a transfer's null surface, null frame or frame without a texture is refused before anything is touched";

// A text that can be raised in two functions needs a row for each, as JudgeError accepts only a
// listed place. The function part ends with "(" so that "DeviceD3D9::Create(" does not also fit
// DeviceD3D9::CreateSurfaces. Compiled and EntriesMatching hand out pointers to these rows, so the
// vector must stay unchanged once it is built.
const std::vector<ErrorText> table = {
    // Device creation.
    {"Direct3DCreate9 failed", logic, device, "DeviceD3D9::Create(", nullptr},
    {"IDirect3D9Ex::CreateDeviceEx failed with code <n>", logic, device, "DeviceD3D9::Create(", nullptr},
    {"DXVA2CreateDirect3DDeviceManager9 failed with code <n>", logic, device, "DeviceD3D9::Create(", nullptr},
    {"IDirect3DDeviceManager9::ResetDevice failed with code <n>", logic, device, "DeviceD3D9::Create(", nullptr},
    {"IDirect3DDeviceManager9::OpenDeviceHandle failed with code <n>", logic, device, "DeviceD3D9::Create(", nullptr},
    {"IDirect3DDeviceManager9::GetVideoService with IID_IDirectXVideoDecoderService failed with code <n>", logic,
     device, "DeviceD3D9::Create(", nullptr},
    {"IDirect3DDeviceManager9::GetVideoService with IID_IDirectXVideoProcessorService failed with code <n>", logic,
     device, "DeviceD3D9::Create(", nullptr},
    {"No supported pixel formats were found", exception, device, "DeviceD3D9::Create(", nullptr},
    {"IDirect3D9Ex::GetAdapterIdentifier failed with code <n>", logic, device, "DeviceD3D9::Create(", nullptr},

    // Adapters.
    {"D3D9ApiLoader has not initialized", exception, loader, "D3D9ApiLoader::CreateDXGIFactory(", nullptr},
    {"Failed to created DXGI factory", exception, holder, "DeviceHolderD3D9::GetFactory(", nullptr},

    // Format mapping, surfaces and frames made by the device, surface copy.
    {"pixel format <pixfmt> unsupported by d3d9", logic, device, "DeviceD3D9::PixFmt2d3dfmt(", nullptr},
    {"Can't create offscreen plain surface: width = <n>, height = <n>, format = <n>, hr = <n>", logic, device,
     "DeviceD3D9::CreateRenderTargetSurface(", nullptr},
    {"Can't use D3DFMT_UNKNOWN", logic, device, "DeviceD3D9::CreateSurfaces(", nullptr},
    {"IDirectXVideoDecoderService::CreateSurface failed with parameters: width = <n>, height = <n>, count = <n>, "
     "format = <n>, target = <n>, hr = <n>",
     logic, device, "DeviceD3D9::CreateSurfaces(", nullptr},
    {"Can't create 0 surfaces: at least one surface is needed", logic, device, "DeviceD3D9::CreateSurfaces(",
     zeroCount},
    {"Can't create <n> surfaces: at most 256 surfaces are made at once", logic, device, "DeviceD3D9::CreateSurfaces(",
     surfaceCap},
    {"Can't create DataVideoD3D9: the surface is null", logic, device, "DeviceD3D9::CreateDataVideoD3D9(",
     nullFrameSurface},
    {"BeginScene failed with hr = <n>", logic, device, "DeviceD3D9::SurfaceCopy(", nullptr},
    {"StretchRect failed with hr = <n>, rc = {left = <n>, top = <n>, right = <n>, bottom = <n>}, in surface "
     "description = " SURFACE_DESC ", out surface description = " SURFACE_DESC,
     logic, device, "DeviceD3D9::SurfaceCopy(", nullptr},
    {"EndScene failed with hr = <n>", logic, device, "DeviceD3D9::SurfaceCopy(", nullptr},
    {"TestCooperativeLevel failed with hr = <n>", logic, device, "DeviceD3D9::SurfaceCopy(", plainRuntimeLoss},
    {"Can't copy surfaces: the source surface is null", logic, device, "DeviceD3D9::SurfaceCopy(", nullCopy},
    {"Can't copy surfaces: the destination surface is null", logic, device, "DeviceD3D9::SurfaceCopy(", nullCopy},

    // Frames.
    {"Can't create DataVideoD3D9: the surface is null", logic, frame, "DataVideoD3D9::DataVideoD3D9(",
     nullFrameSurface},
    {"Can't create DataVideoD3D9: the surface can't be described, hr = <n>", logic, frame,
     "DataVideoD3D9::DataVideoD3D9(", undescribed},
    {"Can't create DataVideoD3D9: a frame of pixel format <pixfmt> (<n>), <n> x <n>, does not fit a surface of "
     "format <n>, <n> x <n>",
     logic, frame, "DataVideoD3D9::DataVideoD3D9(", doesNotFit},
    {"Can't lock d3d surface", logic, frame, "DataVideoD3D9::Lock(", nullptr},
    {"Unsuported pixel format", logic, frame, "DataVideoD3D9::Lock(", nullptr},
    {"Can't lock d3d surface: the locked memory (pitch <n> x <n> rows) can't hold the planes of a frame of pixel "
     "format <pixfmt>, <n> x <n>",
     logic, frame, "DataVideoD3D9::Lock(", lockTooSmall},
    {"Can't get AVFrame. DataVideoD3D9 isn't locked", logic, frame, "DataVideoD3D9::GetFrame(", nullptr},
    {"Can't get Plane. DataVideoD3D9 isn't locked", logic, frame, "DataVideoD3D9::GetPlaneT(", nullptr},
    {"Invalid plane index <n> for pixel format <pixfmt>", exception, frame, "DataVideoD3D9::GetPlaneT(", nullptr},
    {"Can't get Plane, memory is read only", exception, frame, "DataVideoD3D9::GetPlaneT(", nullptr},
    {"Error: function 'Tarsil::Proc::DataVideoD3D9::GetExtraPlaneConst' does not implemented", logic, frame,
     "DataVideoD3D9::GetExtraPlaneConst(", nullptr},
    {"Error: function 'Tarsil::Proc::DataVideoD3D9::SetExtraPlaneConst' does not implemented", logic, frame,
     "DataVideoD3D9::SetExtraPlaneConst(", nullptr},
    {"Error: function 'Tarsil::Proc::DataVideoD3D9::GetUnusedCopy' does not implemented", logic, frame,
     "DataVideoD3D9::GetUnusedCopy(", nullptr},
    {"Error: function 'Tarsil::Proc::DataVideoD3D9::Subframe' does not implemented", logic, frame,
     "DataVideoD3D9::Subframe(", nullptr},

    // The bridge. The opening's errors are caught where they are raised and only logged.
    {"Invalid adapter number.", logic, bridge, "OpenDevice(", nullptr},
    {"Can't get adapter identifier.", logic, bridge, "OpenDevice(", nullptr},
    {"The OpenGL context gives no vendor text", logic, bridge, "OpenDevice(", noVendor},
    {"Unsupported texture format to binding with d3d9", logic, bridge, "SharedSurface::SharedSurface(", nullptr},
    {"Can't create shared surface", logic, bridge, "SharedSurface::SharedSurface(", nullptr},
    {"<system>", logic, bridge, "SharedSurface::SharedSurface(", nullptr},
    {"Can't change access mode to surfase: <system>", logic, bridge, "SharedSurface::Lock(", nullptr},
    {"<system>", logic, bridge, "SharedSurface::Lock(", nullptr},
    {"Can't get surface description", logic, bridge, "ConnectD3D92OpenGLImpl::MoveData2OGL(", nullptr},
    {"Unimplemented input D3D9 surface format", logic, bridge, "ConnectD3D92OpenGLImpl::MoveData2OGL(", nullptr},
    {"IDirect3D9::CheckDeviceFormatConversion failed, may be device lost", logic, bridge,
     "ConnectD3D92OpenGLImpl::MoveData2OGL(", nullptr},
    {"Can't get surface description", logic, bridge, "ConnectD3D92OpenGLImpl::MoveData2D3D(", nullptr},
    {"Unsupported input D3D9 format", logic, bridge, "ConnectD3D92OpenGLImpl::PixFmtD3D92Ogl(", nullptr},
    {"MoveData2OGL must be called on the OpenGL thread", logic, bridge, "ConnectD3D92OpenGLImpl::MoveData2OGL(",
     openGLThread},
    {"MoveData2D3D must be called on the OpenGL thread", logic, bridge, "ConnectD3D92OpenGLImpl::MoveData2D3D(",
     openGLThread},
    {"MoveData2OGL: the source surface is null", logic, bridge, "ConnectD3D92OpenGLImpl::MoveData2OGL(", transferInput},
    {"MoveData2OGL: the target frame is null", logic, bridge, "ConnectD3D92OpenGLImpl::MoveData2OGL(", transferInput},
    {"MoveData2OGL: the target frame has no texture", logic, bridge, "ConnectD3D92OpenGLImpl::MoveData2OGL(",
     transferInput},
    {"MoveData2D3D: the target surface is null", logic, bridge, "ConnectD3D92OpenGLImpl::MoveData2D3D(", transferInput},
    {"MoveData2D3D: the source frame is null", logic, bridge, "ConnectD3D92OpenGLImpl::MoveData2D3D(", transferInput},
    {"MoveData2D3D: the source frame has no texture", logic, bridge, "ConnectD3D92OpenGLImpl::MoveData2D3D(",
     transferInput},
};

#undef SURFACE_DESC

// Removes every carriage return and line feed at the end and leaves those inside the text:
// "Denied.\r\n" becomes "Denied.". A text of nothing but line ends becomes empty.
std::string WithoutLineEnd(const std::string& text)
{
    const auto last = text.find_last_not_of("\r\n");
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

// The pattern as a regular expression; <system> becomes the last group, which the caller checks.
std::regex Compile(const std::string& pattern)
{
    // The characters with a meaning in the regular expression grammar. Each is escaped when it
    // stands in a pattern, so that the "(" and "{" of a message match only themselves.
    static const std::string special = "\\^$.|?*+()[]{}";
    std::string expression;
    // The loop has no step of its own: either take moves past a whole placeholder or the last line
    // moves past one character.
    for (size_t at = 0; at < pattern.size();) {
        // Replaces the placeholder at the current position and steps over it, or changes nothing
        // and returns false. Near the end of the pattern the comparison sees a shorter piece,
        // which simply differs.
        const auto take = [&](const char* token, const char* replacement) {
            const std::string t(token);
            if (pattern.compare(at, t.size(), t) != 0)
                return false;
            expression += replacement;
            at += t.size();
            return true;
        };
        // The replacements go in unescaped, so "hr = <n>" becomes "hr = -?[0-9]+". The group for
        // <pixfmt> does not capture, which leaves <system> as the only captured group, as Matches
        // relies on. [\s\S] is used for <system> because a dot would stop at a line end, and
        // system texts can contain one.
        if (take("<n>", "-?[0-9]+") || take("<pixfmt>", "(?:[a-z0-9]+|PixFmt\\(-?[0-9]+\\))") ||
            take("<system>", "([\\s\\S]*)"))
            continue;
        // A "<" that starts no known placeholder also arrives here and is matched literally.
        if (special.find(pattern[at]) != std::string::npos)
            expression += '\\';
        expression += pattern[at++];
    }
    return std::regex(expression);
}

// The expression has to cover the whole text, so a message with anything extra before or after the
// pattern is refused.
bool Matches(const std::regex& expression, const std::string& text)
{
    std::smatch match;
    if (!std::regex_match(text, match, expression))
        return false;
    // The match holds the whole text plus one entry for each group, so a size below 2 means that
    // the pattern has no <system>. Otherwise the captured part must be a text the system really
    // gives; without this check the lone "<system>" pattern would accept any message.
    return match.size() < 2 || IsSystemErrorText(match[1].str());
}

// Pairs each row with its expression, in the order of the table.
const std::vector<std::pair<const ErrorText*, std::regex>>& Compiled()
{
    // Built on the first call and kept, so that judging many errors does not compile every pattern
    // again. Initialisation of a local static is safe when threads make the first call together.
    static const std::vector<std::pair<const ErrorText*, std::regex>> compiled = [] {
        std::vector<std::pair<const ErrorText*, std::regex>> entries;
        for (const ErrorText& entry : table)
            entries.emplace_back(&entry, Compile(entry.pattern));
        // The pairs hold addresses of rows in the table, not copies, so they stay valid after this
        // local vector is returned.
        return entries;
    }();
    return compiled;
}

}  // namespace

const std::vector<ErrorText>& ErrorTable()
{
    return table;
}

// Compiles the pattern on every call, unlike the lookup in the table. The same placeholders apply,
// and <system> is checked against the system's texts here too.
bool MatchesPattern(const std::string& pattern, const std::string& text)
{
    return Matches(Compile(pattern), text);
}

// Returns every row that fits, in table order, or an empty vector when none does. The pointers
// lead into the table and are not the caller's to free.
std::vector<const ErrorText*> EntriesMatching(const std::string& text)
{
    // A system's text alone is looked for last, and only when no other text matched: asking the
    // system for its texts allocates, which a test that counts live objects at that moment sees.
    std::vector<const ErrorText*> found;
    // Only the pattern that is exactly "<system>" is put off. "Can't change access mode to
    // surfase: <system>" is tried in this pass, and asks the system only when the text begins with
    // those words.
    for (const auto& [entry, expression] : Compiled())
        if (std::string(entry->pattern) != "<system>" && Matches(expression, text))
            found.push_back(entry);
    if (!found.empty())
        return found;
    // Both lone "<system>" rows, for the constructor and for Lock of SharedSurface, are returned
    // together when the text is the system's; JudgeError then tells them apart by function.
    for (const auto& [entry, expression] : Compiled())
        if (std::string(entry->pattern) == "<system>" && Matches(expression, text))
            found.push_back(entry);
    return found;
}

// Looks for the text by asking the system for the message of one code after another, so a text
// that is no system message costs the full run of calls.
bool IsSystemErrorText(const std::string& raw)
{
    // Both sides of the comparison lose their line ends, because the system ends its messages with
    // one and the raised text may have dropped it.
    const std::string text = WithoutLineEnd(raw);
    // Accepted without a search through the system's messages.
    if (text == "Unknown error")
        return true;
    // Covers codes 0 to 1799; a message that belongs only to a higher code is not recognised.
    for (DWORD code = 0; code < 1800; ++code) {
        // Set to null again for each code, so that a failed call cannot leave the pointer freed in
        // the round before.
        LPSTR buffer = nullptr;
        // With ALLOCATE_BUFFER the function allocates the text and stores its address through the
        // buffer argument, hence the cast of a pointer to a pointer. IGNORE_INSERTS is needed
        // because no arguments are passed: placeholders such as %1 stay in the text as they are.
        FormatMessageA(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code,
            MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
        // Many codes have no message; the call then fails and there is nothing to free.
        if (!buffer)
            continue;
        // Copied before the release, as the buffer belongs to LocalFree from the next line on.
        const std::string system = WithoutLineEnd(buffer);
        LocalFree(buffer);
        // A message that is empty once its line ends are gone is skipped, so an empty text is
        // never taken for the system's.
        if (!system.empty() && system == text)
            return true;
    }
    return false;
}

}  // namespace testsupport::errors
