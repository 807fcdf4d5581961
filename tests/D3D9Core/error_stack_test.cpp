// SPDX-License-Identifier: BSD-2-Clause
// The call stack that an error of the library carries starts at the function that raised it, in
// both forms: the helpers that build the error are no frame of it.
#include <D3D9Core/DataVideoD3D9.h>
#include <D3D9Core/DeviceD3D9.h>
#include <D3D9Core/DeviceHolderD3D9.h>
#include <sim/SimTest.h>

#include <Tarsil/Core/Exception.h>

#include <boost/exception/get_error_info.hpp>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The single test raises one error in each form, reduces both to plain stack text with StackOf,
// and puts the same checks to the first frame of that text.
class RaisedErrorStack : public testsupport::sim::SimTest {};

// The stack text of either form.
std::string StackOf(const std::exception& error)
{
    // A cross-cast: it succeeds only when the thrown object also has boost::exception as a base.
    // An error that has this base but no ErrorCallStack attached goes on to the text form below.
    if (const auto* tagged = dynamic_cast<const boost::exception*>(&error)) {
        if (const std::string* stack = boost::get_error_info<Tarsil::ErrorCallStack>(*tagged))
            return *stack;
    }
    const std::string what = error.what();
    // In the text form the first line feed ends the message, so "bad\n 0# f" gives " 0# f".
    // Without a line feed the result is empty, and the frame checks in the test then fail.
    const auto feed = what.find('\n');
    return feed == std::string::npos ? std::string() : what.substr(feed + 1);
}

TEST_F(RaisedErrorStack, StartsAtTheRaisingFunction)
{
    auto device = Tarsil::Proc::OpenDeviceD3D9(0);
    struct Case {
        const char* form;
        std::function<void()> raise;
        const char* raisingFunction;
    };
    const std::vector<Case> cases = {
        {"logic error", [] { Tarsil::Proc::DeviceD3D9::PixFmt2d3dfmt(static_cast<Tarsil::PixFmt>(120)); },
         "DeviceD3D9::PixFmt2d3dfmt"},
        {"Exception",
         [&] {
             auto frame = device->CreateDataVideoD3D9(Tarsil::PixFmt::BGRA, Tarsil::Conf::FrameInfo{16, 16, 1, 1});
             // The frame has to be locked here, because GetPlaneConst on an unlocked frame raises
             // the logic-error form instead.
             Tarsil::Proc::DataVideoD3D9::AutoLock lock(*frame, 0);
             static_cast<Tarsil::Proc::IDataVideo&>(*frame).GetPlaneConst(1);
         },
         "DataVideoD3D9::GetPlaneT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        std::string stack;
        try {
            c.raise();
        } catch (const std::exception& error) {
            stack = StackOf(error);
        }
        const std::string first = stack.substr(0, stack.find('\n'));
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test. If nothing was thrown, the text is empty and it fails.
        EXPECT_EQ(first.rfind(" 0# ", 0), 0u) << stack;
        EXPECT_NE(first.find(c.raisingFunction), std::string::npos) << stack;
        EXPECT_NE(first.find(".cpp:"), std::string::npos) << stack;
        for (const char* helper : {"WithCallStack", "GetCallStack"})
            EXPECT_EQ(stack.find(helper), std::string::npos) << stack;
    }
}

}  // namespace
