// SPDX-License-Identifier: BSD-2-Clause
// DirectX Video Acceleration 2: the device manager, the video services and the records they use,
// with the SDK's names, values, field order, method order and interface identifiers.
#pragma once

#include <windows.h>
#include <d3d9.h>

#ifndef REFERENCE_TIME_DEFINED
#define REFERENCE_TIME_DEFINED
// Counts units of 100 nanoseconds: one second is 10,000,000 and a frame at 25 frames per second
// lasts 400,000.
typedef LONGLONG REFERENCE_TIME;
#endif

// These codes have the failure bit set and facility 4, the interface-specific one, so their
// meaning depends on the interface that returned them. The casts are needed because the literals
// are unsigned.
#define DXVA2_E_NOT_INITIALIZED ((HRESULT)0x80041000)
#define DXVA2_E_NEW_VIDEO_DEVICE ((HRESULT)0x80041001)
#define DXVA2_E_VIDEO_DEVICE_LOCKED ((HRESULT)0x80041002)
#define DXVA2_E_NOT_AVAILABLE ((HRESULT)0x80041003)

// Decoder device GUIDs.
DEFINE_GUID(DXVA2_ModeMPEG2_MoComp, 0xe6a9f44b, 0x61b0, 0x4563, 0x9e, 0xa4, 0x63, 0xd2, 0xa3, 0xc6, 0xfe, 0x66);
DEFINE_GUID(DXVA2_ModeMPEG2_IDCT, 0xbf22ad00, 0x03ea, 0x4690, 0x80, 0x77, 0x47, 0x33, 0x46, 0x20, 0x9b, 0x7e);
DEFINE_GUID(DXVA2_ModeMPEG2_VLD, 0xee27417f, 0x5e28, 0x4e65, 0xbe, 0xea, 0x1d, 0x26, 0xb5, 0x08, 0xad, 0xc9);
DEFINE_GUID(DXVA2_ModeH264_E, 0x1b81be68, 0xa0c7, 0x11d3, 0xb9, 0x84, 0x00, 0xc0, 0x4f, 0x2e, 0x73, 0xc5);
// An alias, not a second identifier: both names give the same GUID, so a search of a decoder list
// needs to test just one of them.
#define DXVA2_ModeH264_VLD_NoFGT DXVA2_ModeH264_E
DEFINE_GUID(DXVA2_ModeH264_F, 0x1b81be69, 0xa0c7, 0x11d3, 0xb9, 0x84, 0x00, 0xc0, 0x4f, 0x2e, 0x73, 0xc5);
#define DXVA2_ModeH264_VLD_FGT DXVA2_ModeH264_F
DEFINE_GUID(DXVA2_ModeVC1_D, 0x1b81beA3, 0xa0c7, 0x11d3, 0xb9, 0x84, 0x00, 0xc0, 0x4f, 0x2e, 0x73, 0xc5);
#define DXVA2_ModeVC1_VLD DXVA2_ModeVC1_D
DEFINE_GUID(DXVA2_ModeHEVC_VLD_Main, 0x5b11d51b, 0x2f4c, 0x4452, 0xbc, 0xc3, 0x09, 0xf2, 0xa1, 0x16, 0x0c, 0xc0);
DEFINE_GUID(DXVA2_ModeHEVC_VLD_Main10, 0x107af0e0, 0xef1a, 0x4d19, 0xab, 0xa8, 0x67, 0xa1, 0x63, 0x07, 0x3d, 0x13);
// Not a decoder device. It is the value for the encryption GUIDs of DXVA2_ConfigPictureDecode when
// the data is not encrypted.
DEFINE_GUID(DXVA2_NoEncrypt, 0x1b81bed0, 0xa0c7, 0x11d3, 0xb9, 0x84, 0x00, 0xc0, 0x4f, 0x2e, 0x73, 0xc5);

// Video processor device GUIDs.
DEFINE_GUID(
    DXVA2_VideoProcProgressiveDevice, 0x5a54a0c9, 0xc7ec, 0x4bd9, 0x8e, 0xde, 0xf3, 0xc7, 0x5d, 0xc4, 0x39, 0x3b);
DEFINE_GUID(DXVA2_VideoProcBobDevice, 0x335aa36e, 0x7884, 0x43a4, 0x9c, 0x91, 0x7f, 0x87, 0xfa, 0xf3, 0xe3, 0x7e);
DEFINE_GUID(DXVA2_VideoProcSoftwareDevice, 0x4553d47f, 0xee7e, 0x4e3f, 0x94, 0x75, 0xdb, 0xf1, 0x37, 0x6c, 0x48, 0x10);

// Interface identifiers.
DEFINE_GUID(IID_IDirect3DDeviceManager9, 0xa0cade0f, 0x06d5, 0x4cf4, 0xa1, 0xc7, 0xf3, 0xcd, 0xd7, 0x25, 0xaa, 0x75);
// The three service identifiers differ only in the last digit of the first number: 550 for the
// base, 551 for the decoder and 552 for the processor service.
DEFINE_GUID(
    IID_IDirectXVideoAccelerationService, 0xfc51a550, 0xd5e7, 0x11d9, 0xaf, 0x55, 0x00, 0x05, 0x4e, 0x43, 0xff, 0x02);
DEFINE_GUID(
    IID_IDirectXVideoDecoderService, 0xfc51a551, 0xd5e7, 0x11d9, 0xaf, 0x55, 0x00, 0x05, 0x4e, 0x43, 0xff, 0x02);
DEFINE_GUID(
    IID_IDirectXVideoProcessorService, 0xfc51a552, 0xd5e7, 0x11d9, 0xaf, 0x55, 0x00, 0x05, 0x4e, 0x43, 0xff, 0x02);
DEFINE_GUID(IID_IDirectXVideoDecoder, 0xf2b0810a, 0xfd00, 0x43c9, 0x91, 0x8c, 0xdf, 0x94, 0xe2, 0xd8, 0xef, 0x7d);
DEFINE_GUID(IID_IDirectXVideoProcessor, 0x8c3a39f0, 0x916e, 0x4690, 0x80, 0x4f, 0x4c, 0x80, 0x01, 0x35, 0x5d, 0x25);
DEFINE_GUID(
    IID_IDirectXVideoMemoryConfiguration, 0xb7f916dd, 0xdb3b, 0x49c1, 0x84, 0xd7, 0xe4, 0x5e, 0xf9, 0x9e, 0xc7, 0x26);

// Surface kinds of IDirectXVideoAccelerationService::CreateSurface (its DxvaType argument).
enum { DXVA2_VideoDecoderRenderTarget = 0, DXVA2_VideoProcessorRenderTarget = 1, DXVA2_VideoSoftwareRenderTarget = 2 };

// Packs seven fields into 32 bits: 8 + 4 + 3 + 3 + 4 + 5 + 5. With the lowest bits filled first, a
// progressive frame (2) with range 16_235 (2, from bit 12) and matrix BT709 (1, from bit 15) has
// the value 0x2 + 0x2000 + 0x8000 = 0xA002.
typedef struct _DXVA2_ExtendedFormat {
    union {
        struct {
            UINT SampleFormat : 8;
            UINT VideoChromaSubsampling : 4;
            UINT NominalRange : 3;
            UINT VideoTransferMatrix : 3;
            UINT VideoLighting : 4;
            UINT VideoPrimaries : 5;
            UINT VideoTransferFunction : 5;
        };
        // Overlays all the bit fields. Set it to 0 before filling in single fields, so that the
        // rest read as unknown instead of holding stray bits.
        UINT value;
    };
} DXVA2_ExtendedFormat;

// The mask covers the field's width but is not shifted to a position; it fits here because
// SampleFormat occupies the lowest bits. Value 1 has no name.
typedef enum _DXVA2_SampleFormat {
    DXVA2_SampleFormatMask = 0xff,
    DXVA2_SampleUnknown = 0,
    DXVA2_SampleProgressiveFrame = 2,
    DXVA2_SampleFieldInterleavedEvenFirst = 3,
    DXVA2_SampleFieldInterleavedOddFirst = 4,
    DXVA2_SampleFieldSingleEven = 5,
    DXVA2_SampleFieldSingleOdd = 6,
    DXVA2_SampleSubStream = 7
} DXVA2_SampleFormat;

// Normal and 0_255 are the same value, as are Wide and 16_235, so a switch that lists both names
// of a pair does not compile.
typedef enum _DXVA2_NominalRange {
    DXVA2_NominalRangeMask = 0x7,
    DXVA2_NominalRange_Unknown = 0,
    DXVA2_NominalRange_Normal = 1,
    DXVA2_NominalRange_Wide = 2,
    DXVA2_NominalRange_0_255 = 1,
    DXVA2_NominalRange_16_235 = 2,
    DXVA2_NominalRange_48_208 = 3
} DXVA2_NominalRange;

// The field in DXVA2_ExtendedFormat is 3 bits wide, so a value above 7 would be cut when stored
// there.
typedef enum _DXVA2_VideoTransferMatrix {
    DXVA2_VideoTransferMatrixMask = 0x7,
    DXVA2_VideoTransferMatrix_Unknown = 0,
    DXVA2_VideoTransferMatrix_BT709 = 1,
    DXVA2_VideoTransferMatrix_BT601 = 2,
    DXVA2_VideoTransferMatrix_SMPTE240M = 3
} DXVA2_VideoTransferMatrix;

// A ratio keeps rates exact that a decimal cannot: 30000/1001 is about 29.97. A zeroed record has
// a zero denominator, so check it before dividing.
typedef struct _DXVA2_Frequency {
    UINT Numerator;
    UINT Denominator;
} DXVA2_Frequency;

// The final USHORT leaves padding at the end: 48 bytes of GUIDs, 52 of UINTs and 2 more make 102,
// rounded up to 104. Compare configurations field by field, since memcmp would also read the
// padding.
typedef struct _DXVA2_ConfigPictureDecode {
    GUID guidConfigBitstreamEncryption;
    GUID guidConfigMBcontrolEncryption;
    GUID guidConfigResidDiffEncryption;
    UINT ConfigBitstreamRaw;
    UINT ConfigMBcontrolRasterOrder;
    UINT ConfigResidDiffHost;
    UINT ConfigSpatialResid8;
    UINT ConfigResid8Subtraction;
    UINT ConfigSpatialHost8or9Clipping;
    UINT ConfigSpatialResidInterleaved;
    UINT ConfigIntraResidUnsigned;
    UINT ConfigResidDiffAccelerator;
    UINT ConfigHostInverseScan;
    UINT ConfigSpecificIDCT;
    UINT Config4GroupedCoefs;
    // A lower bound for the surfaces given to CreateVideoDecoder; the stream's reference frames
    // and the caller's own queue come on top.
    UINT ConfigMinRenderTargetBuffCount;
    USHORT ConfigDecoderSpecific;
} DXVA2_ConfigPictureDecode;

// Format is the pixel layout, while SampleFormat holds the interlacing and colour details. The
// same record goes to the decoder and the processor queries.
typedef struct _DXVA2_VideoDesc {
    UINT SampleWidth;
    UINT SampleHeight;
    DXVA2_ExtendedFormat SampleFormat;
    D3DFORMAT Format;
    // Input and output rates are separate because deinterlacing can change the rate, for example
    // 30/1 in and 60/1 out.
    DXVA2_Frequency InputSampleFreq;
    DXVA2_Frequency OutputFrameFreq;
    UINT UABProtectionLevel;
    UINT Reserved;
} DXVA2_VideoDesc;

// ProcAmpControlCaps combines these bits, whereas GetProcAmpRange asks about one control per call.
// The mask is 1 + 2 + 4 + 8 = 0xf.
enum {
    DXVA2_ProcAmp_None = 0x0,
    DXVA2_ProcAmp_Brightness = 0x1,
    DXVA2_ProcAmp_Contrast = 0x2,
    DXVA2_ProcAmp_Hue = 0x4,
    DXVA2_ProcAmp_Saturation = 0x8,
    DXVA2_ProcAmp_Mask = 0xf
};

// An extended operation has its own bit and is not implied by the basic one: YUV2RGB is 0x1 and
// YUV2RGBExtended 0x80. Test for the exact operation needed.
enum {
    DXVA2_VideoProcess_None = 0x0,
    DXVA2_VideoProcess_YUV2RGB = 0x1,
    DXVA2_VideoProcess_StretchX = 0x2,
    DXVA2_VideoProcess_StretchY = 0x4,
    DXVA2_VideoProcess_AlphaBlend = 0x8,
    DXVA2_VideoProcess_SubRects = 0x10,
    DXVA2_VideoProcess_SubStreams = 0x20,
    DXVA2_VideoProcess_SubStreamsExtended = 0x40,
    DXVA2_VideoProcess_YUV2RGBExtended = 0x80,
    DXVA2_VideoProcess_AlphaBlendExtended = 0x100,
    DXVA2_VideoProcess_Constriction = 0x200,
    DXVA2_VideoProcess_NoiseFilter = 0x400,
    DXVA2_VideoProcess_DetailFilter = 0x800,
    DXVA2_VideoProcess_PlanarAlpha = 0x1000,
    DXVA2_VideoProcess_LinearScaling = 0x2000,
    DXVA2_VideoProcess_GammaCompensated = 0x4000,
    DXVA2_VideoProcess_MaintainsOriginalFieldData = 0x8000,
    DXVA2_VideoProcess_Mask = 0xffff
};

enum {
    DXVA2_VPDev_HardwareDevice = 0x1,
    DXVA2_VPDev_EmulatedDXVA1 = 0x2,
    DXVA2_VPDev_SoftwareDevice = 0x4,
    DXVA2_VPDev_Mask = 0x7
};

// DeviceCaps, ProcAmpControlCaps and VideoProcessorOperations are bit sets from the three
// enumerations above, while the reference sample fields are counts.
typedef struct _DXVA2_VideoProcessorCaps {
    UINT DeviceCaps;
    D3DPOOL InputPool;
    UINT NumForwardRefSamples;
    UINT NumBackwardRefSamples;
    UINT Reserved;
    UINT DeinterlaceTechnology;
    UINT ProcAmpControlCaps;
    UINT VideoProcessorOperations;
    UINT NoiseFilterTechnology;
    UINT DetailFilterTechnology;
} DXVA2_VideoProcessorCaps;

// A signed 16.16 fixed-point number.
typedef struct _DXVA2_Fixed32 {
    // Fraction comes first so that it overlays the low half of ll on a little-endian machine. 1.5
    // is Value 1 and Fraction 0x8000, giving ll = 0x00018000. Swapping the two members would break
    // both conversion functions below.
    union {
        struct {
            USHORT Fraction;
            SHORT Value;
        };
        LONG ll;
    };
} DXVA2_Fixed32;

// All four members share one scale, so the setting k steps above the minimum is MinValue.ll + k *
// StepSize.ll in plain integer arithmetic.
typedef struct _DXVA2_ValueRange {
    DXVA2_Fixed32 MinValue;
    DXVA2_Fixed32 MaxValue;
    DXVA2_Fixed32 DefaultValue;
    DXVA2_Fixed32 StepSize;
} DXVA2_ValueRange;

// In memory Cr comes first, so as a little-endian 32-bit word alpha is on top. Opaque video black
// (Y 16, Cb and Cr 128, alpha 255) reads as 0xFF108080.
typedef struct _DXVA2_AYUVSample8 {
    UCHAR Cr;
    UCHAR Cb;
    UCHAR Y;
    UCHAR Alpha;
} DXVA2_AYUVSample8;

// Same order with 16 bits per channel. Video levels move up by 8 bits: Y 16 becomes 0x1000 and
// neutral chroma 128 becomes 0x8000.
typedef struct _DXVA2_AYUVSample16 {
    USHORT Cr;
    USHORT Cb;
    USHORT Y;
    USHORT Alpha;
} DXVA2_AYUVSample16;

// Do not mix this with the DxvaType values of CreateSurface: 0 and 1 correspond, but 2 is a render
// target texture here and a software render target there.
typedef enum {
    DXVA2_SurfaceType_DecoderRenderTarget = 0,
    DXVA2_SurfaceType_ProcessorRenderTarget = 1,
    DXVA2_SurfaceType_D3DRenderTargetTexture = 2
} DXVA2_SurfaceType;

inline DXVA2_Fixed32 DXVA2FloatToFixed(const float value)
{
    DXVA2_Fixed32 fixed;
    // Scales by 65536 and drops the remainder toward zero: 1.5 becomes 98304 (0x18000), and 0.1
    // becomes 6553 from 6553.6. The value must lie from -32768 up to but not including 32768,
    // because a float that does not fit in 32 bits has no defined conversion.
    fixed.ll = (LONG)(value * 0x10000);
    return fixed;
}

inline float DXVA2FixedToFloat(const DXVA2_Fixed32 fixed)
{
    // The fraction is added even for negative numbers, since Value is rounded down: -0.5 is stored
    // as Value -1 and Fraction 0x8000, and -1 + 0.5 gives -0.5 again. The cast before the division
    // keeps it from being an integer division that yields 0.
    return (float)fixed.Value + (float)fixed.Fraction / 0x10000;
}

// Objects that this header names only.
struct IDirectXVideoDecoder;
struct IDirectXVideoProcessor;
struct IDirectXVideoMemoryConfiguration;

// Shares one Direct3D 9 device between the components of a process. Components open a handle to
// the device, lock it for use and close the handle when done; ResetDevice replaces the device,
// after which every open handle reports DXVA2_E_NEW_VIDEO_DEVICE until it is closed and reopened.
struct IDirect3DDeviceManager9 : public IUnknown {
    // The token must be the one that came with this manager, so a component that was handed only
    // the interface cannot replace the device. The first call also supplies the initial device,
    // and has to precede opening handles.
    virtual HRESULT STDMETHODCALLTYPE ResetDevice(IDirect3DDevice9* pDevice, UINT resetToken) = 0;
    virtual HRESULT STDMETHODCALLTYPE OpenDeviceHandle(HANDLE* phDevice) = 0;
    virtual HRESULT STDMETHODCALLTYPE CloseDeviceHandle(HANDLE hDevice) = 0;
    virtual HRESULT STDMETHODCALLTYPE TestDevice(HANDLE hDevice) = 0;
    // With fBlock false, a device held through another handle gives DXVA2_E_VIDEO_DEVICE_LOCKED
    // instead of waiting. After success the caller pairs the call with UnlockDevice and releases
    // the device pointer.
    virtual HRESULT STDMETHODCALLTYPE LockDevice(HANDLE hDevice, IDirect3DDevice9** ppDevice, BOOL fBlock) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnlockDevice(HANDLE hDevice, BOOL fSaveState) = 0;
    // riid selects the service, such as IID_IDirectXVideoDecoderService or
    // IID_IDirectXVideoProcessorService. The caller owns a reference to the result.
    virtual HRESULT STDMETHODCALLTYPE GetVideoService(HANDLE hDevice, REFIID riid, void** ppService) = 0;
};
__CRT_UUID_DECL(IDirect3DDeviceManager9, 0xa0cade0f, 0x06d5, 0x4cf4, 0xa1, 0xc7, 0xf3, 0xcd, 0xd7, 0x25, 0xaa, 0x75)

// Allocates the surfaces that video decoding and processing render to.
struct IDirectXVideoAccelerationService : public IUnknown {
    // Creates BackBuffers + 1 surfaces into ppSurface[0..BackBuffers].
    virtual HRESULT STDMETHODCALLTYPE CreateSurface(
        UINT Width, UINT Height, UINT BackBuffers, D3DFORMAT Format, D3DPOOL Pool, DWORD Usage, DWORD DxvaType,
        IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) = 0;
};
__CRT_UUID_DECL(
    IDirectXVideoAccelerationService, 0xfc51a550, 0xd5e7, 0x11d9, 0xaf, 0x55, 0x00, 0x05, 0x4e, 0x43, 0xff, 0x02)

struct IDirectXVideoDecoderService : public IDirectXVideoAccelerationService {
    // First step in choosing a decoder: pick a GUID here, then ask for its render target formats
    // and its configurations. The service allocates the returned arrays, and the caller frees them
    // with CoTaskMemFree.
    virtual HRESULT STDMETHODCALLTYPE GetDecoderDeviceGuids(UINT* pCount, GUID** pGuids) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDecoderRenderTargets(REFGUID Guid, UINT* pCount, D3DFORMAT** pFormats) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDecoderConfigurations(
        REFGUID Guid, const DXVA2_VideoDesc* pVideoDesc, IUnknown* pReserved, UINT* pCount,
        DXVA2_ConfigPictureDecode** ppConfigs) = 0;
    // pConfig should be one of the configurations reported for the same GUID and description. The
    // array holds NumRenderTargets surfaces; since CreateSurface makes BackBuffers + 1 of them,
    // eight surfaces need BackBuffers = 7.
    virtual HRESULT STDMETHODCALLTYPE CreateVideoDecoder(
        REFGUID Guid, const DXVA2_VideoDesc* pVideoDesc, DXVA2_ConfigPictureDecode* pConfig,
        IDirect3DSurface9** ppDecoderRenderTargets, UINT NumRenderTargets, IDirectXVideoDecoder** ppDecode) = 0;
};
__CRT_UUID_DECL(IDirectXVideoDecoderService, 0xfc51a551, 0xd5e7, 0x11d9, 0xaf, 0x55, 0x00, 0x05, 0x4e, 0x43, 0xff, 0x02)

struct IDirectXVideoProcessorService : public IDirectXVideoAccelerationService {
    // The callbacks are an untyped pointer, so the compiler cannot check what is passed. The
    // method also holds its vtable slot, and removing it would shift the ones below.
    virtual HRESULT STDMETHODCALLTYPE RegisterVideoProcessorSoftwareDevice(void* pCallbacks) = 0;
    // The processor queries narrow down in steps: device GUIDs for a description, render target
    // formats for a GUID, then capabilities and ranges for that format.
    virtual HRESULT STDMETHODCALLTYPE
    GetVideoProcessorDeviceGuids(const DXVA2_VideoDesc* pVideoDesc, UINT* pCount, GUID** pGuids) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVideoProcessorRenderTargets(
        REFGUID VideoProcDeviceGuid, const DXVA2_VideoDesc* pVideoDesc, UINT* pCount, D3DFORMAT** pFormats) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVideoProcessorSubStreamFormats(
        REFGUID VideoProcDeviceGuid, const DXVA2_VideoDesc* pVideoDesc, D3DFORMAT RenderTargetFormat, UINT* pCount,
        D3DFORMAT** pFormats) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVideoProcessorCaps(
        REFGUID VideoProcDeviceGuid, const DXVA2_VideoDesc* pVideoDesc, D3DFORMAT RenderTargetFormat,
        DXVA2_VideoProcessorCaps* pCaps) = 0;
    // ProcAmpCap names a single control, so reading the ranges for brightness, contrast, hue and
    // saturation takes four calls.
    virtual HRESULT STDMETHODCALLTYPE GetProcAmpRange(
        REFGUID VideoProcDeviceGuid, const DXVA2_VideoDesc* pVideoDesc, D3DFORMAT RenderTargetFormat, UINT ProcAmpCap,
        DXVA2_ValueRange* pRange) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFilterPropertyRange(
        REFGUID VideoProcDeviceGuid, const DXVA2_VideoDesc* pVideoDesc, D3DFORMAT RenderTargetFormat,
        UINT FilterSetting, DXVA2_ValueRange* pRange) = 0;
    // Takes the GUID, description and format settled by the queries above. MaxNumSubStreams is
    // fixed at creation, so allow for the largest number of overlays to be blended at once.
    virtual HRESULT STDMETHODCALLTYPE CreateVideoProcessor(
        REFGUID VideoProcDeviceGuid, const DXVA2_VideoDesc* pVideoDesc, D3DFORMAT RenderTargetFormat,
        UINT MaxNumSubStreams, IDirectXVideoProcessor** ppVidProcess) = 0;
};
__CRT_UUID_DECL(
    IDirectXVideoProcessorService, 0xfc51a552, 0xd5e7, 0x11d9, 0xaf, 0x55, 0x00, 0x05, 0x4e, 0x43, 0xff, 0x02)

extern "C" {
// Creates a device manager with no device yet; *pResetToken receives the token that ResetDevice
// requires.
HRESULT WINAPI DXVA2CreateDirect3DDeviceManager9(UINT* pResetToken, IDirect3DDeviceManager9** ppDeviceManager);
}
