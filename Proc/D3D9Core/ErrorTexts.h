// SPDX-License-Identifier: BSD-2-Clause
// The texts of the errors that the library raises, each as it is raised: a whole text, or the
// start of one that goes on with values. Callers and tests match these texts exactly, so they stay
// byte for byte as they are, misspellings included.
#pragma once

namespace Tarsil::Proc::ErrorTexts {

// Devices and their surfaces.
inline constexpr char direct3DCreate9Failed[] = "Direct3DCreate9 failed";
inline constexpr char createDeviceExFailed[] = "IDirect3D9Ex::CreateDeviceEx failed with code ";
inline constexpr char createDeviceManagerFailed[] = "DXVA2CreateDirect3DDeviceManager9 failed with code ";
inline constexpr char resetDeviceFailed[] = "IDirect3DDeviceManager9::ResetDevice failed with code ";
inline constexpr char openDeviceHandleFailed[] = "IDirect3DDeviceManager9::OpenDeviceHandle failed with code ";
inline constexpr char decoderServiceFailed[] =
    "IDirect3DDeviceManager9::GetVideoService with IID_IDirectXVideoDecoderService failed with code ";
inline constexpr char processorServiceFailed[] =
    "IDirect3DDeviceManager9::GetVideoService with IID_IDirectXVideoProcessorService failed with code ";
inline constexpr char noSupportedPixelFormats[] = "No supported pixel formats were found";
inline constexpr char adapterIdentifierFailed[] = "IDirect3D9Ex::GetAdapterIdentifier failed with code ";
inline constexpr char dxgiFactoryFailed[] = "Failed to created DXGI factory";
inline constexpr char loaderNotInitialized[] = "D3D9ApiLoader has not initialized";
// Goes on with the format's name and " unsupported by d3d9".
inline constexpr char pixFmtUnsupported[] = "pixel format ";
inline constexpr char offscreenSurfaceFailed[] = "Can't create offscreen plain surface: width = ";
inline constexpr char noSurfacesAsked[] = "Can't create 0 surfaces: at least one surface is needed";
// Goes on with the count asked for and the most that one call makes.
inline constexpr char tooManySurfaces[] = "Can't create ";
inline constexpr char unknownFormat[] = "Can't use D3DFMT_UNKNOWN";
inline constexpr char decoderSurfacesFailed[] =
    "IDirectXVideoDecoderService::CreateSurface failed with parameters: width = ";
inline constexpr char copyFromNull[] = "Can't copy surfaces: the source surface is null";
inline constexpr char copyToNull[] = "Can't copy surfaces: the destination surface is null";
inline constexpr char beginSceneFailed[] = "BeginScene failed with hr = ";
inline constexpr char stretchRectFailed[] = "StretchRect failed with hr = ";
inline constexpr char endSceneFailed[] = "EndScene failed with hr = ";
// The plain runtime's copy on a lost device, which its scene does not report.
inline constexpr char testCooperativeLevelFailed[] = "TestCooperativeLevel failed with hr = ";

// Frames.
inline constexpr char frameOnNullSurface[] = "Can't create DataVideoD3D9: the surface is null";
inline constexpr char frameSurfaceUndescribed[] = "Can't create DataVideoD3D9: the surface can't be described, hr = ";
inline constexpr char frameDoesNotFit[] = "Can't create DataVideoD3D9: a frame of pixel format ";
inline constexpr char lockFailed[] = "Can't lock d3d surface";
inline constexpr char lockTooSmall[] = "Can't lock d3d surface: the locked memory (pitch ";
inline constexpr char lockUnsupportedFormat[] = "Unsuported pixel format";
inline constexpr char frameNotLocked[] = "Can't get AVFrame. DataVideoD3D9 isn't locked";
inline constexpr char planeNotLocked[] = "Can't get Plane. DataVideoD3D9 isn't locked";
inline constexpr char invalidPlaneIndex[] = "Invalid plane index ";
inline constexpr char planeReadOnly[] = "Can't get Plane, memory is read only";
inline constexpr char noGetExtraPlaneConst[] =
    "Error: function 'Tarsil::Proc::DataVideoD3D9::GetExtraPlaneConst' does not implemented";
inline constexpr char noSetExtraPlaneConst[] =
    "Error: function 'Tarsil::Proc::DataVideoD3D9::SetExtraPlaneConst' does not implemented";
inline constexpr char noGetUnusedCopy[] =
    "Error: function 'Tarsil::Proc::DataVideoD3D9::GetUnusedCopy' does not implemented";
inline constexpr char noSubframe[] = "Error: function 'Tarsil::Proc::DataVideoD3D9::Subframe' does not implemented";

// The OpenGL bridge.
inline constexpr char invalidAdapter[] = "Invalid adapter number.";
inline constexpr char adapterUnidentified[] = "Can't get adapter identifier.";
inline constexpr char noVendorText[] = "The OpenGL context gives no vendor text";
inline constexpr char unsupportedTextureFormat[] = "Unsupported texture format to binding with d3d9";
inline constexpr char sharedSurfaceFailed[] = "Can't create shared surface";
inline constexpr char accessModeFailed[] = "Can't change access mode to surfase: ";
// The transfers' names, which start the texts of a transfer called off the OpenGL thread (the name
// and offOpenGLThread).
inline constexpr char moveData2OGL[] = "MoveData2OGL";
inline constexpr char moveData2D3D[] = "MoveData2D3D";
inline constexpr char offOpenGLThread[] = " must be called on the OpenGL thread";
inline constexpr char nullSourceSurface[] = "MoveData2OGL: the source surface is null";
inline constexpr char nullTargetFrame[] = "MoveData2OGL: the target frame is null";
inline constexpr char targetFrameUntextured[] = "MoveData2OGL: the target frame has no texture";
inline constexpr char nullTargetSurface[] = "MoveData2D3D: the target surface is null";
inline constexpr char nullSourceFrame[] = "MoveData2D3D: the source frame is null";
inline constexpr char sourceFrameUntextured[] = "MoveData2D3D: the source frame has no texture";
inline constexpr char surfaceUndescribed[] = "Can't get surface description";
inline constexpr char unimplementedSurfaceFormat[] = "Unimplemented input D3D9 surface format";
inline constexpr char conversionCheckFailed[] = "IDirect3D9::CheckDeviceFormatConversion failed, may be device lost";
inline constexpr char unsupportedInputFormat[] = "Unsupported input D3D9 format";

// LastErrorText's answer when the system has no text for the last error. Some failures of the
// bridge raise the system's text alone.
inline constexpr char unknownError[] = "Unknown error";

// How every text that the library raises begins, apart from a system's text alone.
inline constexpr const char* starts[] = {
    direct3DCreate9Failed,
    createDeviceExFailed,
    createDeviceManagerFailed,
    resetDeviceFailed,
    openDeviceHandleFailed,
    decoderServiceFailed,
    processorServiceFailed,
    noSupportedPixelFormats,
    adapterIdentifierFailed,
    dxgiFactoryFailed,
    loaderNotInitialized,
    pixFmtUnsupported,
    offscreenSurfaceFailed,
    noSurfacesAsked,
    tooManySurfaces,
    unknownFormat,
    decoderSurfacesFailed,
    copyFromNull,
    copyToNull,
    beginSceneFailed,
    stretchRectFailed,
    endSceneFailed,
    testCooperativeLevelFailed,
    frameOnNullSurface,
    frameSurfaceUndescribed,
    frameDoesNotFit,
    lockFailed,
    lockTooSmall,
    lockUnsupportedFormat,
    frameNotLocked,
    planeNotLocked,
    invalidPlaneIndex,
    planeReadOnly,
    noGetExtraPlaneConst,
    noSetExtraPlaneConst,
    noGetUnusedCopy,
    noSubframe,
    invalidAdapter,
    adapterUnidentified,
    noVendorText,
    unsupportedTextureFormat,
    sharedSurfaceFailed,
    accessModeFailed,
    moveData2OGL,
    moveData2D3D,
    nullSourceSurface,
    nullTargetFrame,
    targetFrameUntextured,
    nullTargetSurface,
    nullSourceFrame,
    sourceFrameUntextured,
    surfaceUndescribed,
    unimplementedSurfaceFormat,
    conversionCheckFailed,
    unsupportedInputFormat,
};

}  // namespace Tarsil::Proc::ErrorTexts
