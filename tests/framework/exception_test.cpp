// SPDX-License-Identifier: BSD-2-Clause
#include <Tarsil/Core/Exception.h>

#include <boost/exception/get_error_info.hpp>
#include <boost/exception_ptr.hpp>
#include <boost/throw_exception.hpp>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// Not inlined, so that it appears as a frame of its own.
__attribute__((noinline)) std::string StackFromNamedHelper()
{
    std::string stack = Tarsil::GetCallStack();
    asm volatile("" ::: "memory");  // keeps the call from becoming a tail call
    return stack;
}

// Without a line break find gives npos, and substr then returns the whole text.
std::string FirstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

// The top frame must be the function that asked for the stack, with file and line, and not
// GetCallStack itself. The whole stack is printed on failure, since one frame alone rarely
// explains a mismatch.
TEST(GetCallStack, NamesTheCallerFirstWithItsSourceFile)
{
    const std::string stack = StackFromNamedHelper();
    ASSERT_FALSE(stack.empty());
    const std::string first = FirstLine(stack);
    EXPECT_NE(first.find("StackFromNamedHelper"), std::string::npos) << stack;
    EXPECT_EQ(first.find("GetCallStack"), std::string::npos) << stack;
    EXPECT_NE(first.find("exception_test.cpp:"), std::string::npos) << stack;
    // The test body that called the helper is further down.
    EXPECT_NE(stack.find("GetCallStack_NamesTheCallerFirstWithItsSourceFile_Test::TestBody"), std::string::npos)
        << stack;
}

// Takes the stack while building the exception, so this function is among its frames. The macro
// adds file, function and line of the throw, which the test below reads back.
void ThrowTagged(const std::string& description)
{
    BOOST_THROW_EXCEPTION(
        Tarsil::Exception() << Tarsil::ErrorDescription(description) << Tarsil::ErrorCallStack(Tarsil::GetCallStack()));
}

TEST(Exception, CarriesBothTagsAndTheThrowLocation)
{
    try {
        ThrowTagged("Invalid plane index 2 for pixel format nv12");
        FAIL() << "nothing thrown";
    } catch (const Tarsil::Exception& error) {
        // get_error_info returns a pointer into the exception, or null if the tag was never
        // attached. Hence the asserts before each dereference, and the pointers are used only
        // inside this handler.
        const std::string* description = boost::get_error_info<Tarsil::ErrorDescription>(error);
        const std::string* stack = boost::get_error_info<Tarsil::ErrorCallStack>(error);
        ASSERT_NE(description, nullptr);
        ASSERT_NE(stack, nullptr);
        EXPECT_EQ(*description, "Invalid plane index 2 for pixel format nv12");
        EXPECT_NE(stack->find("ThrowTagged"), std::string::npos) << *stack;
        EXPECT_STREQ(error.what(), "Invalid plane index 2 for pixel format nv12");

        // The tag's value is itself a const char*, so the result is a pointer to that pointer.
        const char* const* file = boost::get_error_info<boost::throw_file>(error);
        const char* const* function = boost::get_error_info<boost::throw_function>(error);
        ASSERT_NE(file, nullptr);
        ASSERT_NE(function, nullptr);
        EXPECT_NE(std::string(*file).find("exception_test.cpp"), std::string::npos);
        EXPECT_NE(std::string(*function).find("ThrowTagged"), std::string::npos);
    }
}

// Catching by the standard base class must not cost the real type: the exception pointer holds a
// copy that is rethrown and must still be caught as Tarsil::Exception with its description.
TEST(Exception, CaughtAsStdExceptionAndSurvivesCopyIntoAnExceptionPointer)
{
    boost::exception_ptr pointer;
    try {
        ThrowTagged("No supported pixel formats were found");
    } catch (const std::exception&) {
        // Has to be called inside the handler, while the exception is still being handled.
        pointer = boost::current_exception();
    }
    // Stays empty if nothing was thrown, and there would be nothing to rethrow.
    ASSERT_TRUE(pointer);
    try {
        boost::rethrow_exception(pointer);
    } catch (const Tarsil::Exception& error) {
        const std::string* description = boost::get_error_info<Tarsil::ErrorDescription>(error);
        ASSERT_NE(description, nullptr);
        EXPECT_EQ(*description, "No supported pixel formats were found");
        // Leaves the test as passed; any other type falls through the last handler to the FAIL
        // below.
        return;
    } catch (...) {
    }
    FAIL() << "the copy is not a Tarsil::Exception";
}

TEST(Exception, IsNoLogicErrorAndHasAFixedTextWithoutDescription)
{
    bool caughtAsLogicError = false;
    try {
        // Throws without any tag, so what() has no description to show and must fall back to the
        // fixed text.
        boost::throw_exception(Tarsil::Exception());
    } catch (const std::logic_error&) {
        // This handler stands first on purpose: handlers are tried in order, so an exception
        // derived from logic_error would end here and not in the next one.
        caughtAsLogicError = true;
    } catch (const Tarsil::Exception& error) {
        EXPECT_STREQ(error.what(), "Tarsil::Exception");
    }
    EXPECT_FALSE(caughtAsLogicError);
}

}  // namespace
