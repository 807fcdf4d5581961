// SPDX-License-Identifier: BSD-2-Clause
// The two forms in which the library raises errors, message composition, and LastErrorText.
#include <sim/DeviceTestSupport.h>

#include <D3D9Core/DataVideoD3D9.h>
#include <D3D9Core/DeviceD3D9.h>
#include <D3D9Core/DeviceHolderD3D9.h>
#include <D3D9Core/Formats.h>
#include "Errors.h"
#include <sim/SimTest.h>

#include <boost/exception/get_error_info.hpp>

#include <d3d9.h>

#include <fstream>
#include <string>
#include <vector>

using testsupport::errors::Form;

namespace {

// The text of line `line` of a source file of the project.
std::string SourceLine(const std::string& file, int line)
{
    std::ifstream stream(std::string(D3D9CORE_SOURCE_DIR) + "/" + file);
    std::string text;
    for (int i = 0; i < line && std::getline(stream, text); ++i) {
    }
    return text;
}

// Runs the action and returns the line stored with the error, or 0 when nothing is thrown or no
// line is attached. SourceLine turns that 0 into an empty text, so the macro search in the test
// fails instead of passing unnoticed. An error without the boost base passes through to the
// caller.
template <class F>
int ThrowLine(F&& action)
{
    try {
        action();
    } catch (const boost::exception& error) {
        if (const int* line = boost::get_error_info<boost::throw_line>(error))
            return *line;
    }
    return 0;
}

// Raising sites of the library, one per form and per source, with where they must be recorded.
struct Site {
    const char* name;
    std::function<void()> raise;
    Form form;
    // Compared whole, so numbers inside the text have to match as well.
    const char* message;
    const char* function;  // a part of the compiler's signature text
    // Serves twice: it must equal the recorded file exactly, and SourceLine opens it relative to
    // D3D9CORE_SOURCE_DIR.
    const char* file;
};

class ErrorForms : public testsupport::sim::SimTest {};

TEST_F(ErrorForms, RecordTheRaisingStatement)
{
    auto device = Tarsil::Proc::OpenDeviceD3D9(0);
    // Several lambdas use device by reference, and each one is run twice by the loop below, so
    // every action must be repeatable.
    const std::vector<Site> sites = {
        {"mapping", [] { Tarsil::Proc::DeviceD3D9::PixFmt2d3dfmt(static_cast<Tarsil::PixFmt>(25)); }, Form::LogicError,
         "pixel format argb unsupported by d3d9",
         "static D3DFORMAT Tarsil::Proc::DeviceD3D9::PixFmt2d3dfmt(Tarsil::PixFmt)", "Proc/D3D9Core/DeviceD3D9.cpp"},
        {"surfaces", [&] { device->CreateSurfaces(16, 16, true, D3DFMT_UNKNOWN, 1); }, Form::LogicError,
         "Can't use D3DFMT_UNKNOWN", "Tarsil::Proc::DeviceD3D9::CreateSurfaces(", "Proc/D3D9Core/DeviceD3D9.cpp"},
        {"frame",
         [&] {
             auto frame = device->CreateDataVideoD3D9(Tarsil::PixFmt::BGRA, Tarsil::Conf::FrameInfo{16, 16, 1, 1});
             frame->Unlock();
             static_cast<Tarsil::Proc::IDataVideo&>(*frame).GetPlaneConst(0);
         },
         Form::LogicError, "Can't get Plane. DataVideoD3D9 isn't locked", "Tarsil::Proc::DataVideoD3D9::GetPlaneT",
         "Proc/D3D9Core/DataVideoD3D9.cpp"},
        {"plane index",
         [&] {
             auto frame = device->CreateDataVideoD3D9(Tarsil::PixFmt::BGRA, Tarsil::Conf::FrameInfo{16, 16, 1, 1});
             // With the lock held, the request gets past the check for an unlocked frame and is
             // refused for its index.
             Tarsil::Proc::DataVideoD3D9::AutoLock lock(*frame, 0);
             static_cast<Tarsil::Proc::IDataVideo&>(*frame).GetPlaneConst(1);
         },
         Form::Exception, "Invalid plane index 1 for pixel format bgra", "Tarsil::Proc::DataVideoD3D9::GetPlaneT",
         "Proc/D3D9Core/DataVideoD3D9.cpp"},
        // A checked platform call, whose statement spans several lines.
        {"checked call",
         [&] {
             // The fault is armed inside the lambda because Capture and ThrowLine each run it
             // once, and each run needs the call to fail. D3DERR_INVALIDCALL is 0x8876086C, which
             // reads as -2005530516 in the signed decimal of the expected message.
             sim::InjectFault({"IDirect3DDevice9::CreateOffscreenPlainSurface", 1, D3DERR_INVALIDCALL, 0});
             device->CreateRenderTargetSurface(16, 8, D3DFMT_A8R8G8B8);
         },
         Form::LogicError,
         "Can't create offscreen plain surface: width = 16, height = 8, format = 21, hr = -2005530516",
         "Tarsil::Proc::DeviceD3D9::CreateRenderTargetSurface(", "Proc/D3D9Core/DeviceD3D9.cpp"},
    };
    for (const Site& site : sites) {
        SCOPED_TRACE(site.name);
        const auto caught = testsupport::errors::Capture(site.raise);
        EXPECT_EQ(caught.form, site.form) << testsupport::errors::FormName(caught.form);
        EXPECT_EQ(caught.message, site.message);
        EXPECT_NE(caught.function.find(site.function), std::string::npos) << caught.function;
        EXPECT_EQ(caught.file, site.file);
        // The recorded line is the raising statement itself, not a line of a helper it calls.
        const int line = ThrowLine(site.raise);
        // Looking the line up in the source avoids fixed line numbers here, so moving code within
        // the library file doesn't break the test. The sources on disk must be the ones the
        // library was built from.
        const std::string text = SourceLine(site.file, line);
        // The prefix covers both throwing macros. For a statement spread over several lines, the
        // recorded line must be the one that bears the macro's name.
        EXPECT_TRUE(
            text.find("D3D9CORE_THROW_") != std::string::npos ||
            text.find("D3D9CORE_CHECKED_CALL(") != std::string::npos)
            << site.file << ":" << line << ": " << text;
    }
}

TEST_F(ErrorForms, LogicErrorTextIsMessageLineFeedAndStack)
{
    try {
        // The value 120 appears in the message as PixFmt(120), whereas the value 25 in the test
        // above appears by its name, argb.
        Tarsil::Proc::DeviceD3D9::PixFmt2d3dfmt(static_cast<Tarsil::PixFmt>(120));
        FAIL() << "no error";
    } catch (const std::logic_error& error) {
        const std::string what = error.what();
        const std::string first = "pixel format PixFmt(120) unsupported by d3d9\n";
        // Only the beginning is compared, since the stack after the line feed differs between
        // builds. The searches below start behind this prefix, so a match there can't come from
        // the message.
        ASSERT_EQ(what.compare(0, first.size(), first), 0) << what;
        // The stack describes the raising thread, the raising function included.
        EXPECT_NE(what.find("PixFmt2d3dfmt", first.size()), std::string::npos) << what;
        // In this form the message is found in what() alone and no description is attached. The
        // reference cast throws std::bad_cast if the error lacks the boost base, which fails the
        // test too.
        EXPECT_EQ(
            boost::get_error_info<Tarsil::ErrorDescription>(dynamic_cast<const boost::exception&>(error)), nullptr);
    }

    // With an empty message the line feed still comes first, so splitting at the first line feed
    // gives an empty message and leaves the stack whole.
    const std::logic_error plain = Tarsil::Proc::WithCallStack(std::logic_error(""));
    EXPECT_EQ(std::string(plain.what()).front(), '\n');
}

TEST_F(ErrorForms, ExceptionFormCarriesDescriptionAndStack)
{
    sim::Machine machine = sim::BuiltinMachine();
    // With no conversion to X8R8G8B8 left, the simulated adapter offers no usable pixel format,
    // and opening the device raises the Exception form. The change is made on a copy and takes
    // effect through SetMachine, so that must come before OpenDeviceD3D9.
    machine.adapters[0].convertsToX8R8G8B8.clear();
    sim::SetMachine(machine);
    try {
        Tarsil::Proc::OpenDeviceD3D9(0);
        FAIL() << "no error";
    } catch (const Tarsil::Exception& error) {
        const std::string* description = boost::get_error_info<Tarsil::ErrorDescription>(error);
        const std::string* stack = boost::get_error_info<Tarsil::ErrorCallStack>(error);
        // Both pointers are dereferenced below, so a missing value has to end the test here.
        ASSERT_NE(description, nullptr);
        ASSERT_NE(stack, nullptr);
        EXPECT_EQ(*description, "No supported pixel formats were found");
        EXPECT_NE(stack->find("Create"), std::string::npos) << *stack;
    }
}

TEST_F(ErrorForms, EachFormIsCaughtOnlyAsItsOwnTypeAndTheCommonBases)
{
    sim::Machine machine = sim::BuiltinMachine();
    machine.adapters[0].convertsToX8R8G8B8.clear();
    // Only the second raiser depends on this machine; the first calls a static mapping function
    // and opens no device.
    sim::SetMachine(machine);
    struct Raiser {
        const char* name;
        std::function<void()> raise;
        bool isLogicError;
    };
    const std::vector<Raiser> raisers = {
        {"logic-error form", [] { Tarsil::Proc::DeviceD3D9::PixFmt2d3dfmt(static_cast<Tarsil::PixFmt>(0)); }, true},
        {"Exception form", [] { Tarsil::Proc::OpenDeviceD3D9(0); }, false},
    };
    for (const Raiser& r : raisers) {
        SCOPED_TRACE(r.name);
        bool asLogic = false, asException = false, asStd = false, asBoost = false;
        // The handlers are nested because sibling handlers of one try would stop at the first
        // match. Each inner handler rethrows the same object to the next try outwards. A logic
        // error thus sets asLogic, passes by the Tarsil::Exception handler, then sets asStd and
        // asBoost. The outermost handler ends the journey, and an error without the boost base
        // would escape it and fail the test.
        try {
            try {
                try {
                    try {
                        r.raise();
                    } catch (const std::logic_error&) {
                        asLogic = true;
                        throw;
                    }
                } catch (const Tarsil::Exception&) {
                    asException = true;
                    throw;
                }
            } catch (const std::exception&) {
                asStd = true;
                throw;
            }
        } catch (const boost::exception&) {
            asBoost = true;
        }
        EXPECT_EQ(asLogic, r.isLogicError);
        EXPECT_EQ(asException, !r.isLogicError);
        EXPECT_TRUE(asStd);
        EXPECT_TRUE(asBoost);
    }
}

// Messages use default stream formatting: signed decimal HRESULTs and D3DFORMATs, bool as 0 or 1,
// unsigned values unsigned.
TEST(MessageComposition, WritesEveryTypeInDecimal)
{
    struct Case {
        const char* name;
        std::function<void()> raise;
        const char* text;
    };
    const HRESULT invalidCall = D3DERR_INVALIDCALL;
    // The value is the four characters N, V, 1, 2 with the first in the lowest byte: 0x3231564E,
    // which is 842094158 in decimal.
    const D3DFORMAT nv12 = Tarsil::Proc::nv12D3DFormat;
    const std::vector<Case> cases = {
        {"HRESULT", [&] { D3D9CORE_THROW_LOGIC_ERROR("hr = " << invalidCall); }, "hr = -2005530516"},
        {"NV12", [&] { D3D9CORE_THROW_LOGIC_ERROR("format = " << static_cast<int>(nv12)); }, "format = 842094158"},
        {"A8R8G8B8", [] { D3D9CORE_THROW_LOGIC_ERROR("format = " << static_cast<int>(D3DFMT_A8R8G8B8)); },
         "format = 21"},
        {"bool", [] { D3D9CORE_THROW_LOGIC_ERROR("target = " << true << ", " << false); }, "target = 1, 0"},
        {"unsigned", [] { D3D9CORE_THROW_LOGIC_ERROR("width = " << 4294967295u); }, "width = 4294967295"},
        {"long", [] { D3D9CORE_THROW_LOGIC_ERROR("left = " << -5L); }, "left = -5"},
        {"Exception form",
         [&] {
             D3D9CORE_THROW_EXCEPTION(
                 "Invalid plane index " << 200u << " for "
                                        << "nv12");
         },
         "Invalid plane index 200 for nv12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The logic-error form also carries its stack in what(), so equality here relies on
        // Capture giving the message without the stack.
        EXPECT_EQ(testsupport::errors::Capture(c.raise).message, c.text);
    }
}

class LastError : public testsupport::sim::SimTest {};

TEST_F(LastError, IsTheSystemTextOrUnknownError)
{
    struct Case {
        DWORD code;
        const char* text;
    };
    // System texts keep their closing "\r\n", while the fallback text has no line ending.
    const std::vector<Case> cases = {
        {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.\r\n"},
        {ERROR_INVALID_PARAMETER, "The parameter is incorrect.\r\n"},
        // Direct3D codes have no system text, and no number is added.
        {static_cast<DWORD>(D3DERR_INVALIDCALL), "Unknown error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Clearing the trace for each code lets the count below cover one call of LastErrorText
        // alone.
        sim::ClearTrace();
        // Set directly before the call under test, because any system call in between may
        // overwrite the thread's last error.
        SetLastError(c.code);
        EXPECT_EQ(Tarsil::Proc::LastErrorText(), c.text);
        const auto calls = testsupport::sim::CallsOf("FormatMessageA");
        // Exactly one call is required before calls[0] is read.
        ASSERT_EQ(calls.size(), 1u);
        // 0x1300 is FORMAT_MESSAGE_FROM_SYSTEM (0x1000), FORMAT_MESSAGE_IGNORE_INSERTS (0x200) and
        // FORMAT_MESSAGE_ALLOCATE_BUFFER (0x100) together. The last one makes the system allocate
        // the text, which is why it has to be given back.
        EXPECT_NE(calls[0].arguments.find("flags=0x1300"), std::string::npos) << calls[0].arguments;
        EXPECT_NE(calls[0].arguments.find("lang=0x400"), std::string::npos) << calls[0].arguments;
    }
    // The fixture's leak check shows that every buffer was given back with LocalFree.
}

}  // namespace
