#include <errors/ErrorJudge.h>

#include <windows.h>

#include <cstdlib>
#include <vector>

namespace reliability {

namespace {

// How every text of the library begins.
const std::vector<std::string> documentedStarts = {
    "Direct3DCreate9 failed",
    "IDirect3D9Ex::CreateDeviceEx failed with code ",
    "DXVA2CreateDirect3DDeviceManager9 failed with code ",
    "IDirect3DDeviceManager9::ResetDevice failed with code ",
    "IDirect3DDeviceManager9::OpenDeviceHandle failed with code ",
    "IDirect3DDeviceManager9::GetVideoService with IID_IDirectXVideoDecoderService failed with code ",
    "IDirect3DDeviceManager9::GetVideoService with IID_IDirectXVideoProcessorService failed with code ",
    "No supported pixel formats were found",
    "IDirect3D9Ex::GetAdapterIdentifier failed with code ",
    "Failed to created DXGI factory",
    "D3D9ApiLoader has not initialized",
    "pixel format ",
    "Can't create offscreen plain surface: width = ",
    "Can't create 0 surfaces: at least one surface is needed",
    "Can't create ",
    "Can't use D3DFMT_UNKNOWN",
    "IDirectXVideoDecoderService::CreateSurface failed with parameters: width = ",
    "Can't create DataVideoD3D9: ",
    "Can't copy surfaces: the ",
    "BeginScene failed with hr = ",
    "StretchRect failed with hr = ",
    "EndScene failed with hr = ",
    "Can't lock d3d surface",
    "Unsuported pixel format",
    "Can't get AVFrame. DataVideoD3D9 isn't locked",
    "Can't get Plane. DataVideoD3D9 isn't locked",
    "Invalid plane index ",
    "Can't get Plane, memory is read only",
    "Error: function 'Tarsil::Proc::DataVideoD3D9::",
    // The OpenGL bridge.
    "Invalid adapter number.",
    "Can't get adapter identifier.",
    "The OpenGL context gives no vendor text",
    "Unsupported texture format to binding with d3d9",
    "Can't create shared surface",
    "Can't change access mode to surfase: ",
    "MoveData2OGL",
    "MoveData2D3D",
    "Can't get surface description",
    "Unimplemented input D3D9 surface format",
    "IDirect3D9::CheckDeviceFormatConversion failed, may be device lost",
    "Unsupported input D3D9 format",
};

bool StartsWith(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

// Whether `text` is the system's text of a Win32 error, as LastErrorText gives it (some failures
// of the bridge report nothing else).
std::string WithoutLineEnd(const std::string& text)
{
    const auto last = text.find_last_not_of("\r\n");
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

bool IsSystemErrorText(const std::string& raw)
{
    const std::string text = WithoutLineEnd(raw);
    for (DWORD code = 0; code < 1800; ++code) {
        LPSTR buffer = nullptr;
        FormatMessageA(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code,
            MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
        if (!buffer)
            continue;
        const std::string system = WithoutLineEnd(buffer);
        LocalFree(buffer);
        if (system == text)
            return true;
    }
    return text == "Unknown error";
}

}  // namespace

std::string JudgeError(const devtest::Caught& caught, bool padding)
{
    using devtest::Form;
    if (caught.form == Form::None)
        return "";
    if (caught.form == Form::Other)
        return "not an error of the library's forms: " + caught.what;
    if (caught.message.empty())
        return "an error without text";
    if (padding && StartsWith(caught.message, "PictirePadCommon: "))
        return "";
    if (caught.form == Form::LogicError && !caught.hasLineFeed)
        return "a logic error without its call stack: " + caught.message;
    for (const std::string& start : documentedStarts)
        if (StartsWith(caught.message, start))
            return "";
    if (IsSystemErrorText(caught.message))
        return "";
    return "an undocumented text: " + caught.message;
}

std::optional<long long> ReportedHr(const std::string& message)
{
    for (const char* marker : {"hr = ", "with code "}) {
        const auto at = message.find(marker);
        if (at == std::string::npos)
            continue;
        const char* begin = message.c_str() + at + std::string(marker).size();
        char* end = nullptr;
        const long long value = std::strtoll(begin, &end, 10);
        if (end != begin)
            return value;
    }
    return std::nullopt;
}

}  // namespace reliability
