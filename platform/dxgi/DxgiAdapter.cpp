// SPDX-License-Identifier: BSD-2-Clause
#include "DxgiAdapter.h"

#include "DxgiOutput.h"

#include <cstring>
#include <string>

namespace sim::dxgi {

namespace {

// Appends the UTF-16 form of UTF-8 text to out, at most capacity - 1 code units, zero-terminated.
// Malformed bytes become U+FFFD.
void CopyUtf8AsUtf16(const std::string& text, WCHAR* out, size_t capacity)
{
    // Code units written so far. put keeps n below capacity, so the terminator written after the
    // loop has a place; capacity must be at least 1.
    size_t n = 0;
    auto put = [&](char32_t c) {
        if (c >= 0x10000) {
            // A surrogate pair goes in whole or not at all. With a capacity of 128 and n = 126 it
            // is refused, as it would fill the last unit, which the terminator needs.
            if (n + 2 >= capacity)
                return false;
            // U+1F600, for example, becomes 0xF600 here; its upper bits, 0x3D, give 0xD83D and its
            // low ten bits, 0x200, give 0xDE00.
            c -= 0x10000;
            out[n++] = static_cast<WCHAR>(0xD800 + (c >> 10));
            out[n++] = static_cast<WCHAR>(0xDC00 + (c & 0x3FF));
        } else {
            if (n + 1 >= capacity)
                return false;
            out[n++] = static_cast<WCHAR>(c);
        }
        return true;
    };
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // The high bits of the lead byte give the sequence length; 0 marks a byte that cannot
        // start one, such as a stray continuation byte.
        size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        char32_t c = 0xFFFD;
        if (length == 1) {
            c = lead;
        } else if (length != 0 && i + length <= text.size()) {
            // The mask drops the length bits of the lead. For E2 82 AC it is 0x0F and leaves 2;
            // the continuation bytes then make it 0x82 and 0x20AC, the euro sign.
            c = lead & (0x7F >> length);
            for (size_t k = 1; k < length; ++k) {
                const unsigned char next = static_cast<unsigned char>(text[i + k]);
                if ((next & 0xC0) != 0x80) {
                    c = 0xFFFD;
                    // Only the bytes before the offending one are consumed, so that one is decoded
                    // again as a lead: E2 41 42 gives U+FFFD, then "AB".
                    length = k;
                    break;
                }
                c = (c << 6) | (next & 0x3F);
            }
            if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
                c = 0xFFFD;
        } else {
            // A bad lead or a sequence cut off by the end of the text uses up one byte, so the
            // loop still advances. A final E2 82 therefore gives two U+FFFD.
            length = 1;
        }
        if (!put(c))
            break;
        i += length;
    }
    out[n] = 0;
}

DXGI_ADAPTER_DESC Describe(UINT ordinal, const Machine& machine)
{
    DXGI_ADAPTER_DESC desc;
    // Fields not set below, such as the high part of the LUID, stay zero.
    std::memset(&desc, 0, sizeof(desc));
    if (ordinal < machine.adapters.size()) {
        // The same LUID as Direct3D 9 reports for this adapter (IDirect3D9Ex::GetAdapterLUID).
        desc.AdapterLuid.LowPart = 0x1000 + ordinal;
        const Adapter& adapter = machine.adapters[ordinal];
        CopyUtf8AsUtf16(adapter.description, desc.Description, sizeof(desc.Description) / sizeof(desc.Description[0]));
        desc.VendorId = adapter.vendorId;
        desc.DeviceId = adapter.deviceId;
        desc.SubSysId = adapter.subSysId;
        desc.Revision = adapter.revision;
        desc.DedicatedVideoMemory = SIZE_T{4} << 30;
        desc.SharedSystemMemory = SIZE_T{8} << 30;
    } else {
        CopyUtf8AsUtf16(
            "Microsoft Basic Render Driver", desc.Description, sizeof(desc.Description) / sizeof(desc.Description[0]));
        desc.VendorId = 0x1414;
        desc.DeviceId = 0x8C;
        // A different base from the machine adapters' 0x1000 keeps the LUIDs apart for any
        // realistic number of adapters.
        desc.AdapterLuid.LowPart = 0x2000 + ordinal;
        desc.SharedSystemMemory = SIZE_T{8} << 30;
    }
    return desc;
}

}  // namespace

// The description is built once, here, so GetDesc keeps giving the same answer even if the current
// machine is replaced later.
DxgiAdapter::DxgiAdapter(IDXGIFactory* parent, UINT ordinal, const Machine& machine)
    : DxgiObject(
          {"IDXGIAdapter::SetPrivateData", "IDXGIAdapter::SetPrivateDataInterface", "IDXGIAdapter::GetPrivateData"}),
      parent(parent),
      ordinal(ordinal),
      desc(Describe(ordinal, machine))
{
    parent->AddRef();
}

DxgiAdapter::~DxgiAdapter()
{
    parent->Release();
}

HRESULT STDMETHODCALLTYPE DxgiAdapter::GetParent(REFIID riid, void** result)
{
    if (const auto injected = detail::Enter("IDXGIAdapter::GetParent", "riid=%08x", riid.Data1); injected.fail) {
        if (result)
            *result = nullptr;
        return injected.hr;
    }
    if (!result)
        return DXGI_ERROR_INVALID_CALL;
    return parent->QueryInterface(riid, result);
}

HRESULT STDMETHODCALLTYPE DxgiAdapter::EnumOutputs(UINT output, IDXGIOutput** result)
{
    if (const auto injected = detail::Enter("IDXGIAdapter::EnumOutputs", "output=%u", output); injected.fail) {
        if (result)
            *result = nullptr;
        return injected.hr;
    }
    if (!result)
        return DXGI_ERROR_INVALID_CALL;
    *result = nullptr;
    // One output per monitor: each machine adapter drives one desktop; the software adapter that
    // DXGI lists after them drives none.
    const auto machine = detail::CurrentMachine();
    // The check uses the machine current at this call, not the one the adapter was built from. It
    // also guards the DxgiOutput constructor, which indexes the adapters by ordinal without a
    // check of its own.
    if (output != 0 || ordinal >= machine->adapters.size())
        return DXGI_ERROR_NOT_FOUND;
    *result = new DxgiOutput(this, ordinal, *machine);
    // The new output's first reference passes to the caller; the output in turn keeps this adapter
    // alive, and the adapter its factory.
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DxgiAdapter::GetDesc(DXGI_ADAPTER_DESC* result)
{
    if (const auto injected = detail::Enter("IDXGIAdapter::GetDesc", "adapter=%u", ordinal); injected.fail)
        return injected.hr;
    if (!result)
        return E_INVALIDARG;
    *result = desc;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DxgiAdapter::CheckInterfaceSupport(REFGUID interfaceName, LARGE_INTEGER* umdVersion)
{
    if (const auto injected =
            detail::Enter("IDXGIAdapter::CheckInterfaceSupport", "interface=%08x", interfaceName.Data1);
        injected.fail)
        return injected.hr;
    // The simulated machine has no Direct3D 10/11 driver behind its adapters.
    (void)umdVersion;
    // The answer is the same for every interface, and umdVersion is left unwritten.
    return DXGI_ERROR_UNSUPPORTED;
}

}  // namespace sim::dxgi
